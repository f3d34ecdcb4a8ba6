#include "StoreTestUtil.h"
