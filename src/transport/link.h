#pragma once
// A byte link to an instrument (a serial port, a socket). The link tells its
// user what happens through signals, so the transport never knows a driver;
// a driver waits on it through waitUntil, which ends as soon as the link
// reports a fault.

#include <QObject>
#include <QString>

namespace zalto {

class Link : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The link went down or reported an error that nobody has been told of
  // yet, or it is closed: a wait on it has nothing more to wait for.
  virtual bool faulted() const = 0;

 signals:
  void connected();
  void disconnected();
  // New bytes were appended to the link's receive buffer.
  void bytesArrived();
  // An error event or the loss of the device; text is the message the link
  // will show when its user next reads, writes or ends a wait on it.
  void failed(const QString& text);
};

}  // namespace zalto
