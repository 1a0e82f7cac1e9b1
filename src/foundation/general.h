#pragma once

// The shared services of every part, one header a topic; this header gathers them.

#include "foundation/app_log.h"
#include "foundation/digest.h"
#include "foundation/display_values.h"
#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/progress.h"
#include "foundation/resources.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "foundation/xml_check.h"
