#pragma once

#include "app/conversion_report.h"
#include "app/conversion_request.h"

namespace quendra::app {

// Runs what request asks for, as every front end runs it: the source taken
// by the one rule, the folder chosen and checked, then the conversion
// (appending or replacing, under the folder's lock) or the check. Never
// throws for what a user's files do; the report tells it.
ConversionReport runRequest(const ConversionRequest& request);

}  // namespace quendra::app
