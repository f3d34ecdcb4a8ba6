// Statement building, literal making and value checking without servers.
#include "ConvertTestUtil.h"
