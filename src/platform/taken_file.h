// Taking a file that another program writes, only once that program is done with it: no
// process may hold it open for writing while it is read, and it is read once, whole,
// through the very handle that checked this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace meridox::platform {

enum class TakeStatus {
  kTaken,   // the file is held; see TakenFile
  kInUse,   // a writer still has it open: leave it for a later look, silently
  kGone,    // it vanished between the listing and the look
  kFailed,  // it cannot be opened; the error says why
};

class TakenFile {
 public:
  struct Impl;
  explicit TakenFile(std::unique_ptr<Impl> impl);
  ~TakenFile();  // gives the file back to its writers
  TakenFile(const TakenFile&) = delete;
  TakenFile& operator=(const TakenFile&) = delete;

  // True when the system itself vouched that no writer held the file (a read lease on
  // Linux, a handle denying writers on Windows). False where the system refused the
  // lease for lack of rights: the caller must judge by its own, weaker, rule.
  bool WritersExcluded() const;
  // Size and modification time when taken (the time in the system's own units: only
  // compared, never shown).
  std::uint64_t Size() const;
  std::int64_t ModifiedTime() const;
  // The whole content, from its start. Windows keeps writers out until the object is
  // destroyed; Linux gives the lease back after the read so a writer is not held up.
  std::error_code ReadAll(std::string& bytes);
  // Whether the path still names this very file with the size and time it was taken with.
  bool Unchanged() const;
  // Deletes the file (on Windows through the held handle, so no other file under the
  // same name can be hit).
  std::error_code Delete();
  // Gives the file back to its writers now (the object then only answers Size and
  // ModifiedTime).
  void Release();

 private:
  std::unique_ptr<Impl> impl_;
};

// ask_lease false: do not ask for the read lease (Linux), as where the system refuses it,
// so the caller's weaker rule decides; Windows always applies its sharing rule.
TakeStatus TakeFile(const std::string& path_utf8, std::unique_ptr<TakenFile>& file,
                    std::error_code& error, bool ask_lease = true);

}  // namespace meridox::platform
