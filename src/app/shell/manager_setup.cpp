/*
 * Copies the settings into a job manager in one fixed order, with the answer folder set last.
 */
#include "app/shell/manager_setup.h"

#include "config/ini_config.h"
#include "jobs/manager.h"
#include "jobs/text_encoding.h"

namespace meridox::app {
namespace {

jobs::TTextEncoding EncodingNamed(const std::string& name) {
  return jobs::TTextEncoding::FromName(name).value_or(
      jobs::TTextEncoding(jobs::TTextEncodingKind::teDefault));
}

}  // namespace

void ConfigureManager(jobs::TManager& manager, const TIniConfig& config) {
  // DecimalType 1 means a dot; any other value means a comma.
  manager.SetDecimalType(config.DecimalType() == 1 ? packing::TDecimalType::dtDot
                                                   : packing::TDecimalType::dtComma);
  manager.SetInEncoding(EncodingNamed(config.InEncodingName()));
  manager.SetOutEncoding(EncodingNamed(config.OutEncodingName()));
  manager.SetLineDelimiter("/");
  manager.SetReceiptsDir(config.SourceDataPath());
  // A worker with no watched folder starts stopped.
  manager.SetStoped(config.SourceDataPath().empty());
  manager.SetVoidOnError(config.VoidOnError());
  // Last: it creates the folder and may throw; everything above is set by then.
  manager.SetAnswerDir(config.AnswerPath());
}

}  // namespace meridox::app
