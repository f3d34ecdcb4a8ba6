#pragma once

#include <QString>

// The schema each side's wizard pages last used in this run of the program: a new wizard starts
// there instead of at the logon's database.
struct TLastSchemas {
    static inline QString Source;
    static inline QString Dest;
};
