#pragma once
// The line a TNC's bytes come in on: a TCP connection or a serial port. A link opens, hands out
// what arrives through its device, and says once why it closed; it can be opened again after.

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

#include "live/tnc_address.h"

namespace qib2 {

class TncLink {
 public:
  struct Events {
    std::function<void()> opened;
    std::function<void()> readable;  // bytes wait in Device()
    // The open failed, or the open line was lost. Bytes that came before it stay readable in
    // Device() until the next Close() or Open().
    std::function<void(const QString& reason)> closed;
  };

  virtual ~TncLink() = default;

  // Starts opening; `opened` or `closed` follows from the event loop, never from inside Open.
  virtual void Open() = 0;
  // Closes at once; no event follows. Bytes still unread are dropped.
  virtual void Close() = 0;
  virtual QIODevice& Device() = 0;
};

// Events are delivered while the event loop runs; a link must not be destroyed inside one of them.
std::unique_ptr<TncLink> MakeTncLink(const TncAddress& address, TncLink::Events events);

}  // namespace qib2
