#pragma once

#include "app/conversion_report.h"
#include "app/conversion_request.h"
#include "conversion/run_options.h"

namespace quendra::app {

// The check of a usable source: the start-up checks of a conversion, then
// its run with a writer that only counts the records, then each region
// file of the folder read for their section lines. Nothing is written or
// created, not even the folder.
ConversionReport checkRequest(const ConversionRequest& request, const conversion::RunOptions& options);

}  // namespace quendra::app
