/*
 * Runs the zalto-peer command line: runPeerTool picks a subcommand from the first argument and
 * passes the rest to runSerialPeer or runSerialProbe. Each of those parses its options with
 * Options and reports usage errors with exit code 2. The serial peer loads a script, applies
 * option switches and starts a ScriptPeer on a pseudo-terminal, optionally links a fixed path to
 * it, then runs the Qt event loop. In that loop it echoes traffic and takes switches typed on
 * stdin until quit or a signal; signals reach the loop through a socket pair, so the link can be
 * removed after the loop returns. The probe installs a console operator and an event pump in the
 * global seams, opens the device with SerialLink, sends one line and waits for the answer,
 * resetting the seams on every return after that.
 */
#include "peertool/peertool.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <optional>

#include "base/consoleoperator.h"
#include "base/numberforms.h"
#include "base/qteventpump.h"
#include "base/seams.h"
#include "transport/peer.h"
#include "transport/peerscript.h"
#include "transport/seriallink.h"
#include "transport/waituntil.h"

namespace zalto {

namespace {

// Writes the line and a newline, then flushes at once, so each line appears as it happens even
// when stdout is a pipe and therefore fully buffered.
void say(const QByteArray& line) {
  std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Exit code 2 marks a usage error; callers return it unchanged as the tool's exit code.
int usageError(const QString& text) {
  std::fprintf(stderr, "zalto-peer: %s\nTry zalto-peer --help.\n", qPrintable(text));
  return 2;
}

// Options of one subcommand: "--name value" pairs and bare flags.
class Options {
 public:
  // Walks args left to right: a name in withValue takes the next argument as its value, and a name
  // in flags gets an empty value. Repeats are all kept in order. The walk stops at the first error
  // and keeps the pairs parsed before it. Example: "--split 3 --silence" gives (--split, 3) and
  // (--silence, empty).
  Options(const QStringList& args, const QStringList& withValue, const QStringList& flags) {
    for (qsizetype i = 0; i < args.size(); ++i) {
      const QString& a = args[i];
      if (withValue.contains(a)) {
        // A value-taking option given as the last argument is an error rather than an option with
        // an empty value.
        if (i + 1 >= args.size()) {
          m_error = a + QStringLiteral(" needs a value");
          return;
        }
        m_values.append({a, args[++i]});
      } else if (flags.contains(a)) {
        m_values.append({a, QString()});
      } else {
        m_error = QStringLiteral("unknown argument ") + a;
        return;
      }
    }
  }
  const QString& error() const { return m_error; }
  bool has(const QString& name) const {
    for (const auto& v : m_values)
      if (v.first == name) return true;
    return false;
  }
  // Returns the first occurrence only. An absent option and a flag both give an empty string, so
  // has() is needed to tell them apart.
  QString value(const QString& name) const {
    for (const auto& v : m_values)
      if (v.first == name) return v.second;
    return {};
  }
  // Every occurrence, in order, as console commands ("--split 3" -> "split 3").
  QList<QByteArray> switches() const {
    QList<QByteArray> out;
    for (const auto& v : m_values) {
      // --script and --link configure the tool itself rather than the peer, so they are not
      // replayed as switches.
      if (v.first == QLatin1String("--script") || v.first == QLatin1String("--link")) continue;
      // mid(2) drops the two leading dashes, and an empty value appends nothing, so --silence
      // becomes "silence" and --split 3 becomes "split 3".
      QByteArray command = v.first.mid(2).toLatin1();
      if (!v.second.isEmpty()) command += ' ' + v.second.toLatin1();
      out.append(command);
    }
    return out;
  }

 private:
  QList<QPair<QString, QString>> m_values;
  QString m_error;
};

// Ctrl-C and termination end the event loop, so the symbolic link is
// removed on the way out.
int g_signalPipe[2] = {-1, -1};

// The handler only writes one byte to the socket pair. The notifier on the other end then quits
// the event loop outside signal context.
void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

int runSerialPeer(const QStringList& args) {
  // --split, --delay-ms and --garbage take values, while --silence and --partial are flags; all of
  // these reach the peer through switches().
  const Options options(args, {"--script", "--link", "--split", "--delay-ms", "--garbage"},
                        {"--silence", "--partial"});
  if (!options.error().isEmpty()) return usageError(options.error());
  const QString scriptPath = options.value(QStringLiteral("--script"));
  if (scriptPath.isEmpty()) return usageError(QStringLiteral("serial needs --script FILE"));
  QFile file(scriptPath);
  if (!file.open(QIODevice::ReadOnly))
    return usageError(scriptPath + QStringLiteral(": ") + file.errorString());
  QString error;
  // parsePeerScript reports its failure through error, and the script's path is put in front of
  // that message.
  const auto script = parsePeerScript(file.readAll(), &error);
  if (!script) return usageError(scriptPath + QStringLiteral(": ") + error);

  ScriptPeer peer(*script);
  // Option switches are applied in command-line order before the peer starts, through the same
  // command() path as console input; the first one refused ends the tool with a usage error.
  for (const QByteArray& command : options.switches())
    if (!peer.command(command, &error))
      return usageError(QStringLiteral("--") + QString::fromLatin1(command) + QStringLiteral(": ") +
                        error);
  if (!peer.start(&error)) return usageError(QStringLiteral("no pseudo-terminal: ") + error);
  say("zalto-peer: device " + peer.slavePath().toLocal8Bit());

  const QString linkPath = options.value(QStringLiteral("--link"));
  if (!linkPath.isEmpty()) {
    // Replaces an old link of ours; never a file that is not a link.
    const QFileInfo old(linkPath);
    // Only a symbolic link is removed. If a regular file is at linkPath, QFile::link does not
    // overwrite it, so the tool stops with a usage error.
    if (old.isSymLink()) QFile::remove(linkPath);
    if (!QFile::link(peer.slavePath(), linkPath))
      return usageError(QStringLiteral("cannot make the link ") + linkPath);
    say("zalto-peer: link " + linkPath.toLocal8Bit() + " -> " + peer.slavePath().toLocal8Bit());
  }
  say("zalto-peer: type silence, garbage [N], split N, delay-ms N, partial, drop, resume or quit");

  // Each chunk is printed with its direction, and non-printing bytes are shown as the help text
  // describes.
  QObject::connect(&peer, &Peer::traffic, [](PeerDirection direction, const QByteArray& bytes) {
    say((direction == PeerDirection::In ? "in  " : "out ") + printableBytes(bytes));
  });
  // unexpected carries an input line that the script has no answer for.
  QObject::connect(&peer, &Peer::unexpected, [](const QByteArray& line) {
    say("zalto-peer: no answer for " + printableBytes(line));
  });

  // stdin is read raw with read() rather than through stdio, so the bytes are gathered in typed
  // until a newline completes a command; a partial line waits in typed for the next chunk.
  QSocketNotifier console(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray typed;
  QObject::connect(&console, &QSocketNotifier::activated, [&] {
    char chunk[512];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    // On end of file or a read error the notifier is disabled; otherwise it would keep firing on
    // the same end of file.
    if (n <= 0) {
      console.setEnabled(false);  // no console: run until a signal
      return;
    }
    typed.append(chunk, n);
    // Each complete line is taken off the front of typed. Trimming lets CR LF input and
    // surrounding blanks still match the commands.
    for (qsizetype end; (end = typed.indexOf('\n')) >= 0;) {
      const QByteArray line = typed.left(end).trimmed();
      typed.remove(0, end + 1);
      if (line.isEmpty()) continue;
      // Only quit and exit are handled here. Every other line goes to the peer, and the console
      // shows either the accepted command or the peer's reason for refusing it.
      if (line == "quit" || line == "exit") {
        QCoreApplication::quit();
        return;
      }
      QString why;
      if (peer.command(line, &why))
        say("zalto-peer: " + line);
      else
        say("zalto-peer: " + why.toLocal8Bit());
    }
  });

  // If socketpair fails, no handlers are installed: Ctrl-C then ends the process with the default
  // action, and the link is left in place.
  std::optional<QSocketNotifier> signalWatch;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
    signalWatch.emplace(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&*signalWatch, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
  }

  // Reached after quit at the console or a signal. The path is removed only if it is still a
  // symbolic link.
  const int code = QCoreApplication::exec();
  if (!linkPath.isEmpty() && QFileInfo(linkPath).isSymLink()) QFile::remove(linkPath);
  return code;
}

int runSerialProbe(const QStringList& args) {
  // The probe takes only value options, and it has no flags.
  const Options options(args, {"--device", "--send", "--timeout"}, {});
  if (!options.error().isEmpty()) return usageError(options.error());
  const QString device = options.value(QStringLiteral("--device"));
  if (device.isEmpty() || !options.has(QStringLiteral("--send")))
    return usageError(QStringLiteral("probe serial needs --device PATH and --send TEXT"));
  // Without --timeout, 0.0 goes to deadlineAfter; the help describes that case as waiting until
  // the reply comes or the link goes down.
  double timeout = 0.0;
  if (options.has(QStringLiteral("--timeout"))) {
    const std::optional<double> typed = typedDouble(options.value(QStringLiteral("--timeout")));
    // An unparsable value is refused by the !typed test, and a parsed negative value by the range
    // check.
    timeout = typed.value_or(-1.0);
    if (!typed || timeout < 0.0)
      return usageError(QStringLiteral("--timeout takes seconds, 0 or more"));
  }

  // The link code reaches the operator and the event pump through the global seams, so both are
  // installed before the link opens. done() restores default seams, so no pointer to these stack
  // objects is left behind after a return.
  ConsoleOperator op(stdout);
  QtEventPump pump;
  seams().op = &op;
  seams().pump = &pump;
  const auto done = [](int code) {
    seams() = Seams{};
    return code;
  };

  SerialParams params;
  params.device = device;
  // Handshaking is switched off; the other settings stay at SerialParams' defaults, which the help
  // gives as 9600,N,8,1.
  params.handShaking = 0;
  SerialLink link;
  if (!link.open(params)) {
    say("probe: link down");
    return done(1);
  }
  // The text is sent as Latin-1 with a single CR appended, which ends an input line for a scripted
  // peer.
  const QByteArray line = options.value(QStringLiteral("--send")).toLatin1() + '\r';
  if (!link.write(line)) {
    say("probe: link down");
    return done(1);
  }
  say("sent:  " + printableBytes(line));

  // The wait ends at the first CR or LF received, so a reply ending in CR LF is already satisfied
  // by its CR.
  const auto lineEnded = [&] {
    return link.pending().contains('\n') || link.pending().contains('\r');
  };
  const WaitEnd end = link.waitFor(lineEnded, deadlineAfter(timeout));
  if (end == WaitEnd::Satisfied) {
    // The rest of a CR LF and anything else on its way.
    (void)waitUntil([] { return false; }, deadlineAfter(0.1), &link);
    say("reply: " + printableBytes(link.pending()));
    return done(0);
  }
  // For any other ending, the bytes already received are shown as a partial reply before the
  // reason, and the probe exits with 1.
  if (!link.pending().isEmpty()) say("part:  " + printableBytes(link.pending()));
  if (end == WaitEnd::TimedOut)
    say("probe: timed out after " + QByteArray::number(timeout) + " s");
  else
    say(QByteArray("probe: ") + waitEndText(end));
  return done(1);
}

}  // namespace

QString peerToolHelp() {
  return QStringLiteral(
      "Usage:\n"
      "  zalto-peer serial --script FILE [--link PATH] [switches]\n"
      "  zalto-peer probe serial --device PATH --send TEXT [--timeout S]\n"
      "  zalto-peer --help\n"
      "\n"
      "serial   puts an emulated device on a new pseudo-terminal, prints its device\n"
      "         path and answers from the script. Every byte both ways is printed,\n"
      "         \"in\" from the link and \"out\" to it: printable characters as they\n"
      "         are, others as <HH> (CR is <0D>). --link PATH makes a symbolic link\n"
      "         to the device, so a settings file's PortDevice can name a fixed path.\n"
      "probe    opens PATH with the program's serial link (9600,N,8,1, no\n"
      "         handshaking), sends TEXT and CR, and prints the reply or how the wait\n"
      "         ended (\"timed out\", \"link down\"). Without --timeout it waits until\n"
      "         the reply comes or the link goes down.\n"
      "\n"
      "Switches, as options (--silence) or typed at the console while it runs:\n"
      "  silence       stop answering (input is still printed)\n"
      "  garbage [N]   N stray bytes (default 1) before the next reply (ends silence)\n"
      "  split N       write replies in pieces of N bytes\n"
      "  delay-ms N    wait N ms before each write\n"
      "  partial       send the first half of the next reply, then fall silent\n"
      "  drop          close the device: the link sees it go away\n"
      "  resume        answer normally again\n"
      "  quit          end the tool\n"
      "\n"
      "Script: one line per expected input and its answer, \"input -> answer\".\n"
      "An input is what arrives up to a CR or LF. Blank lines and lines starting\n"
      "with # are skipped; blanks around either side are dropped. Both sides take\n"
      "the escapes \\r \\n \\t \\\\ \\s (a blank) and \\xHH. An empty answer sends\n"
      "nothing. Example:\n"
      "  # the accelerating voltage, in kV\n"
      "  ACC -> 15.0\\r\\n\n");
}

// Only --help and -h print the help. serial and "probe serial" get the arguments after their
// subcommand words. An empty list gives an empty first argument and the message "no subcommand".
int runPeerTool(const QStringList& arguments) {
  const QString first = arguments.value(0);
  if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
    std::fputs(qPrintable(peerToolHelp()), stdout);
    return 0;
  }
  if (first == QLatin1String("serial")) return runSerialPeer(arguments.mid(1));
  if (first == QLatin1String("probe") && arguments.value(1) == QLatin1String("serial"))
    return runSerialProbe(arguments.mid(2));
  return usageError(first.isEmpty() ? QStringLiteral("no subcommand")
                                    : QStringLiteral("unknown subcommand ") + first);
}

}  // namespace zalto
