// The manager's prompts when several parties start manual operations: the window's own
// buttons, a client on the control channel, the API. Each operation brings whoever should
// answer its questions; the worker's questions (a Z report from a command file) and those
// of operations that bring nobody go to the program's own prompts.
#pragma once

#include "jobs/prompts.h"

namespace meridox::app {

class TPromptRouter final : public jobs::TPrompts {
 public:
  explicit TPromptRouter(jobs::TPrompts& fallback) : fallback_(fallback) {}

  bool ConfirmPrintNow() override;
  bool ShowEndDailyConfirm(jobs::TEndDailyEcr& ecr) override;
  void ShowBusyNotice() override;

  // Sends the questions asked on the calling thread to `prompts` while it lives. A manual
  // operation asks on the thread that started it, so this reaches exactly its questions.
  class Scope {
   public:
    Scope(TPromptRouter& router, jobs::TPrompts& prompts);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const TPromptRouter* previous_router_;
    jobs::TPrompts* previous_;
  };

 private:
  jobs::TPrompts& Current();
  jobs::TPrompts& fallback_;
};

}  // namespace meridox::app
