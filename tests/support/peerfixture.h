#pragma once
// A serial link on a pseudo-terminal whose master an emulated device holds,
// both on the link pump's virtual clock.

#include <gtest/gtest.h>

#include <memory>

#include "base/seams.h"
#include "linkpump.h"
#include "shellfixture.h"
#include "transport/peer.h"
#include "transport/seriallink.h"

namespace zalto::test {

class PeerLinkFixture : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    seams().pump = &linkPump;
    startPeer(PeerScript{});
  }
  void TearDown() override {
    link.reset();
    peer.reset();
    ShellFixture::TearDown();
  }

  void startPeer(PeerScript script) {
    link.reset();
    peer = std::make_unique<ScriptPeer>(std::move(script));
    QString error;
    ASSERT_TRUE(peer->start(&error)) << error.toStdString();
    peer->setScheduler(linkPump.scheduler());
    link = std::make_unique<SerialLink>();
  }

  // 9600,N,8,1 without handshaking on the peer's slave.
  SerialParams params() const {
    SerialParams p;
    p.device = peer->slavePath();
    p.handShaking = 0;
    return p;
  }

  // Waits (virtual seconds) until the link holds at least n bytes.
  WaitEnd awaitBytes(qsizetype n, double seconds = 5.0) {
    return link->waitFor([&] { return link->pending().size() >= n; }, deadlineAfter(seconds));
  }

  LinkPump linkPump;
  std::unique_ptr<ScriptPeer> peer;
  std::unique_ptr<SerialLink> link;
};

}  // namespace zalto::test
