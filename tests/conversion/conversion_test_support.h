#pragma once

#include "fake_host.h"
#include "support/temp_dir.h"
