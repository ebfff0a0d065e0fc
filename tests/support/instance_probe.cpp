// A second process for the single-instance tests.
//   instance_probe hold  APPDIR   takes the lock, prints "acquired", holds it
//                                 until its standard input closes
//   instance_probe check APPDIR   runs the load-time check and prints what the
//                                 operator would see: "BOX|title|flags|text",
//                                 then "ENDED" or "RUNNING"
//   instance_probe check APPDIR unprivileged
//                                 the same as a user who may not write to
//                                 APPDIR: run by root, it drops to nobody first

#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/operator.h"
#include "base/seams.h"
#include "base/singleinstance.h"

namespace {

class PrintingOperator final : public zalto::Operator {
 public:
  int msgBox(const QString& text, int flags, const QString& title) override {
    std::printf("BOX|%s|%d|%s\n", qPrintable(title), flags, qPrintable(text));
    return zalto::Answer::Ok;
  }
  int msgBoxAll(const QString&, const QString&) override { return zalto::Answer::Cancel; }
  std::optional<QString> inputBox(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> passwordBox(const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> fileDialog(const zalto::FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<zalto::LogFont> fontDialog(const zalto::LogFont&) override { return std::nullopt; }
  bool printSetupDialog() override { return false; }
  zalto::PrintOutcome printDocument(const QString&, bool, QString*) override {
    return zalto::PrintOutcome::Cancelled;
  }
  void pushBusyPointer() override {}
  void popBusyPointer() override {}
  void resetPointer() override {}
  bool playSound(const QString&, QString*) override { return false; }
  void setClipboardText(const QString&) override {}
  void beep() override {}
};

class PrintingEnd final : public zalto::ProgramEnd {
 public:
  void endProgram() override { m_ended = true; }
  bool ended() const override { return m_ended; }

 private:
  bool m_ended = false;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3 && argc != 4) return 2;
  const std::string mode = argv[1];
  if (argc == 4) {
    if (std::string(argv[3]) != "unprivileged") return 2;
    // Root writes anywhere; nobody (65534) is refused like any user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
    // A change of user makes the process undumpable, which keeps the leak
    // checker of the sanitizer build from inspecting it at exit.
    prctl(PR_SET_DUMPABLE, 1);
  }
  const QString appDir = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
  PrintingOperator op;
  PrintingEnd end;
  zalto::SystemWallClock clock;
  zalto::seams().op = &op;
  zalto::seams().wallClock = &clock;
  zalto::seams().programEnd = &end;
  zalto::SingleInstance instance(appDir);
  if (mode == "hold") {
    if (instance.tryAcquire() != zalto::SingleInstance::Outcome::Acquired) {
      std::printf("busy\n");
      return 1;
    }
    std::printf("acquired\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
  }
  if (mode == "check") {
    const bool running = zalto::checkSingleInstance(instance);
    std::printf("%s\n", running ? "RUNNING" : (end.ended() ? "ENDED" : "?"));
    std::fflush(stdout);
    return 0;
  }
  return 2;
}
