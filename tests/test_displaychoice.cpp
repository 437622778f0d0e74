// Which Qt platform a start takes, decided before the application exists: the platforms Qt
// would try, less those whose display cannot be reached; a silent run asks no display at all.
// And which of Qt's messages are notices that concern nobody running the program.
#include "desktop/DisplayChoice.h"
#include "desktop/QtMessageFilter.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using quellix::DisplayEnvironment;
using quellix::DisplayServer;
using quellix::StartKind;

namespace {

using Servers = std::set<DisplayServer>;

struct ChoiceCase {
    const char *name;
    StartKind kind;
    DisplayEnvironment environment;
    // The displays the test's callback reports as answering. A row may list one that must not be
    // asked: userOffscreen lists X11 yet expects `asked` to stay empty.
    Servers reachable;
    QByteArray platform;
    // True does not mean that the display answers: plainStaleX11 expects true for :7 with nothing
    // reachable. For userOffscreen it is false although :7 is set, because the platform asked for
    // needs no display.
    bool displayNamed;
    Servers asked; // the displays whose reachability the choice had to know
};

// GoogleTest finds this through the argument's namespace, so it must stay beside ChoiceCase;
// without it a failure would print the struct's raw bytes instead of the case name.
void PrintTo(const ChoiceCase &c, std::ostream *out)
{
    *out << c.name;
}

// The fixture shares its name with the library's result type, which is why the test has to write
// quellix::PlatformChoice in full.
class PlatformChoice : public ::testing::TestWithParam<ChoiceCase> { };

TEST_P(PlatformChoice, KeepsWhatQtWouldTryWhereItsDisplayAnswers)
{
    const ChoiceCase &c = GetParam();
    Servers asked;
    // Reachability comes in as a callback, so no real display is contacted and the test sees which
    // ones the choice asks about. The set drops repeats and order: asking for X11 twice passes
    // just like asking once.
    const quellix::PlatformChoice choice = quellix::choosePlatform(c.kind, c.environment, [&](DisplayServer server) {
        asked.insert(server);
        return c.reachable.count(server) > 0;
    });
    EXPECT_EQ(choice.platform, c.platform);
    EXPECT_EQ(choice.displayNamed, c.displayNamed);
    EXPECT_EQ(asked, c.asked);
    // Holds only when the whole list is one displayless name: "xcb;offscreen" must give false,
    // because X11 is tried first.
    EXPECT_EQ(choice.withoutDisplay(), c.platform == "minimal" || c.platform == "offscreen");
}

constexpr auto X11 = DisplayServer::X11;
constexpr auto Wayland = DisplayServer::Wayland;
const DisplayEnvironment none{};
// Values go in by position: first the platform the user asks for, then the X11 display, the
// Wayland socket name, the session type and the desktop.
const DisplayEnvironment x11{"", ":7", "", "", ":", ""};
const DisplayEnvironment both{"", ":7", "wayland-1", "", ":", ""};
const DisplayEnvironment waylandSession{"", ":7", "wayland-1", "wayland", "sway:sway", ""};
const DisplayEnvironment gnomeWayland{"", ":7", "wayland-1", "wayland", "GNOME:gnome", ""};
// A socket name without the session type "wayland" does not make a Wayland session, so the
// waylandAlone case expects no question and no Wayland platform, even though its compositor would
// answer.
const DisplayEnvironment waylandAlone{"", "", "wayland-1", "", ":", ""};
const DisplayEnvironment waylandSessionDefaultSocket{"", ":7", "", "wayland", "sway:sway", ""};
const DisplayEnvironment userOffscreen{"offscreen", ":7", "", "", ":", ""};
const DisplayEnvironment userXcb{"xcb", ":7", "", "", ":", ""};
const DisplayEnvironment userXcbNoDisplay{"xcb", "", "", "", ":", ""};
// The list already ends in a platform that needs no display, so minimal is kept and no offscreen
// is added, unlike userXcb, where "xcb" becomes "xcb;offscreen".
const DisplayEnvironment userList{"xcb;minimal", ":7", "", "", ":", ""};

// With no display left, a plain start falls back to offscreen and a shown run to minimal; a shown
// run whose display answers still ends its list in offscreen. For example, waylandSessionStaleX11
// asks about both displays, drops xcb because only Wayland answers, and expects
// "wayland;offscreen". The case names become endings of test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PlatformChoice,
    ::testing::Values(
        ChoiceCase{"silentWithDisplays", StartKind::SilentRun, waylandSession, {X11, Wayland}, "minimal", false, {}},
        ChoiceCase{"silentWithoutDisplay", StartKind::SilentRun, none, {}, "minimal", false, {}},
        ChoiceCase{"silentUserPlatform", StartKind::SilentRun, userXcb, {X11}, "minimal", false, {}},
        ChoiceCase{"plainWithoutDisplay", StartKind::Plain, none, {}, "offscreen", false, {}},
        ChoiceCase{"shownRunWithoutDisplay", StartKind::ShownRun, none, {}, "minimal", false, {}},
        ChoiceCase{"plainX11", StartKind::Plain, x11, {X11}, "xcb;offscreen", true, {X11}},
        ChoiceCase{"shownRunX11", StartKind::ShownRun, x11, {X11}, "xcb;offscreen", true, {X11}},
        ChoiceCase{"plainStaleX11", StartKind::Plain, x11, {}, "offscreen", true, {X11}},
        ChoiceCase{"shownRunStaleX11", StartKind::ShownRun, x11, {}, "minimal", true, {X11}},
        // Outside a Wayland session Qt tries X11 alone.
        ChoiceCase{"bothOutsideWaylandSession", StartKind::Plain, both, {X11, Wayland}, "xcb;offscreen", true, {X11}},
        ChoiceCase{"waylandAlone", StartKind::ShownRun, waylandAlone, {Wayland}, "minimal", true, {}},
        ChoiceCase{"waylandSession", StartKind::Plain, waylandSession, {X11, Wayland}, "wayland;xcb;offscreen", true,
            {X11, Wayland}},
        ChoiceCase{"waylandSessionStaleWayland", StartKind::Plain, waylandSession, {X11}, "xcb;offscreen", true,
            {X11, Wayland}},
        ChoiceCase{"waylandSessionStaleX11", StartKind::ShownRun, waylandSession, {Wayland}, "wayland;offscreen", true,
            {X11, Wayland}},
        ChoiceCase{
            "waylandSessionNothingAnswers", StartKind::ShownRun, waylandSession, {}, "minimal", true, {X11, Wayland}},
        ChoiceCase{
            "gnomeKeepsToXWayland", StartKind::Plain, gnomeWayland, {X11, Wayland}, "xcb;offscreen", true, {X11}},
        // Qt's Wayland platform falls back to the socket "wayland-0".
        ChoiceCase{"waylandDefaultSocket", StartKind::Plain, waylandSessionDefaultSocket, {Wayland},
            "wayland;offscreen", true, {X11, Wayland}},
        ChoiceCase{"userOffscreen", StartKind::Plain, userOffscreen, {X11}, "offscreen", false, {}},
        ChoiceCase{"userOffscreenShownRun", StartKind::ShownRun, userOffscreen, {X11}, "minimal", false, {}},
        ChoiceCase{"userXcb", StartKind::Plain, userXcb, {X11}, "xcb;offscreen", true, {X11}},
        ChoiceCase{"userXcbStale", StartKind::Plain, userXcb, {}, "offscreen", true, {X11}},
        ChoiceCase{"userXcbWithoutDisplay", StartKind::Plain, userXcbNoDisplay, {X11}, "offscreen", true, {}},
        ChoiceCase{"userListKeepsItsLastResort", StartKind::Plain, userList, {X11}, "xcb;minimal", true, {X11}}),
    [](const ::testing::TestParamInfo<ChoiceCase> &instance) { return std::string(instance.param.name); });

// A listening Unix socket in the runtime folder stands for a compositor.
class WaylandReachable : public QuellixTest {
protected:
    // Returns the listening descriptor, which the caller must close. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    static int listenAt(const QByteArray &path)
    {
        // Zeroed so that the path, copied below without its terminator, is still followed by a
        // zero byte.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        // The test never accepts: a connection completes while it waits in the queue, and a
        // backlog of 4 leaves room for the two lookups that must succeed.
        EXPECT_EQ(::listen(fd, 4), 0);
        return fd;
    }
};

TEST_F(WaylandReachable, WhenItsSocketTakesAConnection)
{
    const QByteArray runtime = QFile::encodeName(TestEnvironment::instance().runtimeDir());
    const int listening = listenAt(runtime + "/wayland-5");
    const auto reachable = [&](const QByteArray &name, const QByteArray &runtimeDir) {
        DisplayEnvironment environment;
        environment.wayland = name;
        environment.runtimeDir = runtimeDir;
        return quellix::displayReachable(Wayland, environment);
    };
    EXPECT_TRUE(reachable("wayland-5", runtime));
    EXPECT_TRUE(reachable(runtime + "/wayland-5", ""));
    EXPECT_FALSE(reachable("wayland-6", runtime)) << "no socket";
    EXPECT_FALSE(reachable("wayland-5", "")) << "a relative name needs the runtime folder";
    EXPECT_FALSE(reachable("", runtime)) << "wayland-0, which does not exist";
    ::close(listening);
    // Closing the descriptor leaves the socket file in place, since nothing unlinks it. The path
    // still exists but refuses connections, so a check for the file alone would wrongly answer
    // true here.
    EXPECT_FALSE(reachable("wayland-5", runtime)) << "a socket file nobody listens on";
}

TEST(X11Reachable, NotWhenNoServerListens)
{
    DisplayEnvironment environment;
    environment.x11 = ":7731";
    // A local server for display :7731 would have its socket at this path; were it there, the
    // check below would prove nothing.
    ASSERT_FALSE(QFile::exists("/tmp/.X11-unix/X7731"));
    EXPECT_FALSE(quellix::displayReachable(X11, environment));
}

struct NoticeCase {
    const char *name;
    QtMsgType type;
    QString text;
    bool idle;
};

void PrintTo(const NoticeCase &c, std::ostream *out)
{
    *out << c.name;
}

class QtNotices : public ::testing::TestWithParam<NoticeCase> { };

TEST_P(QtNotices, OnlyQtsOwnIdleNoticesAreDropped)
{
    EXPECT_EQ(quellix::isIdleQtNotice(GetParam().type, GetParam().text), GetParam().idle);
}

// Both severity and wording count. The XDG_RUNTIME_DIR text is dropped as a warning or as
// information but kept as critical. The prefix "QStandardPaths:" alone is not enough, as
// otherPathsNotice shows, and quotedLater has the locale words in mid-text, so a search for them
// anywhere would wrongly drop it. A wider match could hide messages the user needs, such as a
// display that cannot be reached.
INSTANTIATE_TEST_SUITE_P(Cases, QtNotices,
    ::testing::Values(NoticeCase{"noRuntimeFolder", QtWarningMsg,
                          "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", true},
        NoticeCase{"runtimeFolderPermissions", QtWarningMsg,
            "QStandardPaths: wrong permissions on runtime directory /run/user/0, 0755 instead of 0700", true},
        NoticeCase{"runtimeFolderOwner", QtWarningMsg,
            "QStandardPaths: runtime directory '/run/user/5' is owned by UID 5, but we are UID 0", true},
        NoticeCase{"locale", QtWarningMsg,
            "Detected locale \"C\" with character encoding \"ANSI_X3.4-1968\", which is not UTF-8.\n"
            "Qt depends on a UTF-8 locale, and has switched to \"C.UTF-8\" instead.",
            true},
        NoticeCase{"windowlessPlatform", QtWarningMsg, "This plugin does not support propagateSizeHints()", true},
        NoticeCase{"meterChange", QtWarningMsg,
            "ValueChanged event and no ValueInterface or ComboBox:  QAccessibleInterface(0x6030000b3710 "
            "name=\"Memory now in use, 25 %\" role=ProgressBar obj=QProgressBar(0x60400003a890))",
            true},
        NoticeCase{"asInformation", QtInfoMsg, "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/x'", true},
        NoticeCase{"criticalIsKept", QtCriticalMsg,
            "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", false},
        NoticeCase{"otherPathsNotice", QtWarningMsg, "QStandardPaths: no home folder", false},
        NoticeCase{"display", QtWarningMsg, "qt.qpa.xcb: could not connect to display :99", false},
        NoticeCase{"ownWarning", QtWarningMsg,
            "/x/tolvane.qzx stayed locked by another copy; the new entries wait for the next save", false},
        NoticeCase{"quotedLater", QtWarningMsg, "Cannot read Detected locale \"C\" UTF-8", false}),
    [](const ::testing::TestParamInfo<NoticeCase> &instance) { return std::string(instance.param.name); });

} // namespace
