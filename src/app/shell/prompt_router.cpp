#include "app/shell/prompt_router.h"

namespace meridox::app {
namespace {

// One operation per thread at a time; the router is remembered too, so that a scope of
// one router never answers the questions of another program's manager in the same process
// (tests run several).
thread_local const TPromptRouter* t_router = nullptr;
thread_local jobs::TPrompts* t_prompts = nullptr;

}  // namespace

TPromptRouter::Scope::Scope(TPromptRouter& router, jobs::TPrompts& prompts)
    : previous_router_(t_router), previous_(t_prompts) {
  t_router = &router;
  t_prompts = &prompts;
}

TPromptRouter::Scope::~Scope() {
  t_router = previous_router_;
  t_prompts = previous_;
}

jobs::TPrompts& TPromptRouter::Current() {
  return t_router == this && t_prompts != nullptr ? *t_prompts : fallback_;
}

bool TPromptRouter::ConfirmPrintNow() {
  return Current().ConfirmPrintNow();
}

bool TPromptRouter::ShowEndDailyConfirm(jobs::TEndDailyEcr& ecr) {
  return Current().ShowEndDailyConfirm(ecr);
}

void TPromptRouter::ShowBusyNotice() {
  Current().ShowBusyNotice();
}

}  // namespace meridox::app
