#pragma once
// A live recording kept for the share queue: beacons staged as a place in the recording instead
// of copies of their frames must still be there when a sender queues them, also after the user
// moved or deleted the recording. A hard link in the queue's own folder keeps it, and a shared
// lock on it tells that the reception that writes it still runs.

#include <QString>
#include <functional>
#include <memory>

namespace qib2 {

class KeptRecording {
 public:
  // Links `recording` into `folder` (made if missing, for the user alone) under a name of its own
  // and holds it; nullptr with `error` when it cannot be linked there (another file system).
  static std::unique_ptr<KeptRecording> Keep(const QString& folder, const QString& recording, QString& error);
  // Lets go of the link; it stays until ForgetKeptRecording takes it.
  ~KeptRecording();
  KeptRecording(const KeptRecording&) = delete;
  KeptRecording& operator=(const KeptRecording&) = delete;

  // The link's file name in the folder.
  const QString& Name() const { return name_; }

 private:
  KeptRecording(int fd, QString name) : fd_(fd), name_(std::move(name)) {}
  int fd_;
  QString name_;
};

// A name a kept recording can have: a file's name in the folder, nothing that leads out of it.
bool IsKeptName(const QString& name);

// Removes the link `name` from `folder` when nobody holds it and `unused()` (asked while nobody
// can take a hold) says no staged beacon needs it. True when it went.
bool ForgetKeptRecording(const QString& folder, const QString& name, const std::function<bool()>& unused);

}  // namespace qib2
