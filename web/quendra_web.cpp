#include "web/quendra_web.h"

#include <string>

#include "conversion/conversion_run.h"
#include "web/outcome_json.h"
#include "web/web_host.h"

namespace {

std::string lastOutcome;

}  // namespace

extern "C" const char* quendra_convert(const char* sourcePath, const char* outputDir) {
    quendra::web::WebHost host(sourcePath, outputDir);
    lastOutcome = quendra::web::outcomeJson(quendra::conversion::runConversion(host));
    return lastOutcome.c_str();
}
