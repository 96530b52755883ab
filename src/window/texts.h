// The form's texts are shared by both windows.
#pragma once

#include "console/formtexts.h"
