#pragma once

#include <QString>

// The system's own words for an error number (errno), in the language of the user's locale.
QString SystemError(int error);
