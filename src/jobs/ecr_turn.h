// One manual operation's turn at the ECR, as a scope: taken through the manager's Lock
// when made, given back through UnLock when the scope ends, however it ends. A refused
// turn's UnLock gives back nothing of the worker's or of another operation's.
#pragma once

namespace meridox::jobs {

class TManager;

class TEcrTurn {
 public:
  // Take: wait for the ECR through Lock. Already held: the caller has the ECR to itself
  // (the worker during a pass, or an operation inside another's turn); nothing is taken or
  // given back.
  enum class TTake { ttTake, ttAlreadyHeld };

  explicit TEcrTurn(TManager& manager, TTake take = TTake::ttTake);
  ~TEcrTurn();
  TEcrTurn(const TEcrTurn&) = delete;
  TEcrTurn& operator=(const TEcrTurn&) = delete;

  // Whether the caller may use the ECR now.
  bool Granted() const { return granted_; }

 private:
  TManager& manager_;
  bool taken_;
  bool granted_;
};

}  // namespace meridox::jobs
