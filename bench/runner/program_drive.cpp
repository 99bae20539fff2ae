/*
 * Starts a program on the given display with its home, settings and trace inside a temporary
 * folder, then steers it from outside the process. Each step reads the newest trace record to
 * learn the route and the widgets' rectangles, turns a rectangle into xdotool input, and pumps the
 * display until the trace shows the expected result. Steps return false on failure and the first
 * reason is kept, so a sequence can stop at the first false and report failure(). The sign-up has
 * to come before sections are opened from the menu, and memory figures have to be read before
 * close(), which drops the child.
 */
#include "program_drive.h"

#include <QDir>
#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>

namespace {

// Variables that belong to the desktop session the benchmark is run from; the child is meant to
// know only the display named in its environment.
const std::vector<std::string> unset
    = { "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY" };

} // namespace

ProgramDrive::ProgramDrive(XvfbDisplay& display, const std::string& program)
    : display_(display)
{
    // Without a folder no child is created: started() stays false, pid() gives -1, and the sign-up
    // reports that the program did not start.
    if (!home_.isValid())
        return;
    trace_ = home_.filePath(QStringLiteral("trace.jsonl"));
    const auto in = [this](const char* name) { return home_.filePath(QLatin1String(name)).toStdString(); };
    // HOME and the XDG folders all lie under home_, so a run begins without data from an earlier
    // one. newestCode() depends on HOME too, since it looks for the Documents folder there.
    const std::map<std::string, std::string> environment {
        { "DISPLAY", display.name().toStdString() },
        { "QT_QPA_PLATFORM", "xcb" },
        { "HOME", home_.path().toStdString() },
        { "XDG_CONFIG_HOME", in("config") },
        { "XDG_DATA_HOME", in("data") },
        { "XDG_CACHE_HOME", in("cache") },
        { "XDG_DATA_DIRS", "/nonexistent" },
        { "KIVORA_UI_TRACE", trace_.toStdString() },
        // The sign-up's SMS code is read from the embedded stand-in's outbox.
        { "KIVORA_DEV_OUTBOX", "1" },
    };
    child_ = std::make_unique<ChildProcess>(program, std::vector<std::string> {}, environment, unset);
}

ProgramDrive::~ProgramDrive()
{
    close();
}

// Always returns false, so that a step can end with `return fail(...)`. Only the first reason is
// stored, because later failures tend to follow from it; a missing button during the intro reads
// "no menuButton (at /intro)".
bool ProgramDrive::fail(const QString& why)
{
    if (failure_.isEmpty()) {
        const QJsonObject line = last();
        failure_ = why + QStringLiteral(" (at ") + line.value(QStringLiteral("route")).toString()
            + u')';
        // KIVORA_BENCH_KEEP=1 keeps the data folder and its trace for a look.
        if (qEnvironmentVariableIsSet("KIVORA_BENCH_KEEP")) {
            // Has to happen while home_ is alive, as its destructor is what deletes the folder.
            home_.setAutoRemove(false);
            failure_ += u' ' + home_.path();
        }
    }
    return false;
}

// Trimming drops the final newline, so the last one left stands before the newest record:
// "{a}\n{b}\n" has it at index 3 and the record starts at 4. A single record has no newline and is
// taken whole. A missing file or a half-written record gives an empty object, which callers see as
// no route and no widgets until they look again.
QJsonObject ProgramDrive::last()
{
    QFile file(trace_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll().trimmed();
    const qsizetype start = all.lastIndexOf('\n');
    return QJsonDocument::fromJson(start < 0 ? all : all.mid(start + 1)).object();
}

std::optional<QRect> ProgramDrive::widget(const QString& name)
{
    const QJsonArray widgets = last().value(QStringLiteral("widgets")).toArray();
    for (const QJsonValue& value : widgets) {
        const QJsonObject w = value.toObject();
        // A disabled widget counts as absent, so waiting for a button also waits until it can be
        // pressed. The search goes on after a mismatch, since another entry may carry the same
        // name.
        if (w.value(QStringLiteral("name")).toString() != name
            || !w.value(QStringLiteral("enabled")).toBool())
            continue;
        const QJsonArray r = w.value(QStringLiteral("rect")).toArray();
        // The rectangle is x, y, width, height. Missing elements read as 0, and the size test
        // below then rejects the entry.
        const QRect rect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt());
        if (rect.width() > 0 && rect.height() > 0)
            return rect;
    }
    return std::nullopt;
}

bool ProgramDrive::waitForWidget(const QString& name, int timeoutMs)
{
    // The child's exit ends the wait as well, so a program that stops early does not cost the
    // whole timeout. That is why the widget is looked up once more afterwards.
    if (display_.pumpUntil([&] { return widget(name).has_value() || child_->poll(); }, timeoutMs)
        && widget(name))
        return true;
    return fail(QStringLiteral("no ") + name);
}

bool ProgramDrive::waitForRoute(const QString& route, int timeoutMs)
{
    // The whole route is compared, so waiting for "/" is not satisfied by "/sales".
    const auto at = [&] { return last().value(QStringLiteral("route")).toString() == route; };
    if (display_.pumpUntil([&] { return at() || child_->poll(); }, timeoutMs) && at())
        return true;
    return fail(QStringLiteral("not at ") + route);
}

bool ProgramDrive::xdotool(const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces the DISPLAY inherited from the benchmark's own environment; otherwise the input
    // would go to that display instead of the program's.
    environment.insert(QStringLiteral("DISPLAY"), display_.name());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return fail(QStringLiteral("xdotool ") + arguments.join(u' '));
    display_.pump();
    return true;
}

void ProgramDrive::settle()
{
    // Until the trace has stopped changing (a transition or a skeleton is over).
    qint64 size = -1;
    QElapsedTimer quiet;
    quiet.start();
    display_.pumpUntil(
        [&] {
            const qint64 now = QFileInfo(trace_).size();
            if (now != size) {
                size = now;
                quiet.restart();
            }
            return quiet.elapsed() > 600;
        },
        5000);
}

bool ProgramDrive::click(const QString& name)
{
    if (!waitForWidget(name))
        return false;
    // The widget may still be moving when it first appears, so its rectangle is read again after
    // this rather than kept from the wait.
    settle();
    // Low on the page (under a scroll area's bottom edge): scrolled up into view with the wheel.
    for (int i = 0; i < 10 && widget(name) && widget(name)->center().y() > 640; ++i) {
        // The pointer rests at height 400, over the page, and button 5 is the wheel turned down,
        // three notches a round. A centre at 640 is clicked where it is, one at 641 is scrolled
        // first. Settling after each round lets the trace report the new position.
        xdotool({ QStringLiteral("mousemove"), QString::number(widget(name)->center().x()),
            QStringLiteral("400"),
            QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
            QStringLiteral("5") });
        settle();
    }
    if (!widget(name))
        return fail(QStringLiteral("lost ") + name);
    const QPoint at = widget(name)->center();
    return xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1") });
}

bool ProgramDrive::typeInto(const QString& name, const QString& text)
{
    if (!click(name))
        return false;
    // The click gives the field the focus; the pause lets that take effect before the first key,
    // which could otherwise be lost.
    idle(150);
    return xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text });
}

void ProgramDrive::idle(int ms)
{
    // The condition never holds, so the timeout alone ends the wait, even if the child exits
    // meanwhile.
    display_.pumpUntil([] { return false; }, ms);
}

QString ProgramDrive::newestCode()
{
    // The stand-in keeps its data beside the local database, in the documents folder.
    QDirIterator files(home_.filePath(QStringLiteral("Documents/dev-outbox")),
        { QStringLiteral("*.json") }, QDir::Files);
    QString newest;
    QDateTime when;
    QString code;
    // The word boundaries demand exactly six digits: "482913" matches, while a longer run such as
    // a phone number does not.
    static const QRegularExpression digits(QStringLiteral("\\b(\\d{6})\\b"));
    while (files.hasNext()) {
        const QString path = files.next();
        const QDateTime modified = files.fileInfo().lastModified();
        if (!newest.isEmpty() && modified < when)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpressionMatch match = digits.match(text);
        // Only a file with a code moves the newest mark, so a later message without one does not
        // hide an earlier code. The result is empty when no file has one.
        if (match.hasMatch()) {
            newest = path;
            when = modified;
            code = match.captured(1);
        }
    }
    return code;
}

bool ProgramDrive::signUpAsNewOwner()
{
    if (!started())
        return fail(QStringLiteral("the program did not start"));
    if (!click(QStringLiteral("languageContinueButton")) || !waitForRoute(QStringLiteral("/intro")))
        return false;
    // The intro's slides, one press each, until the phone entry.
    for (int i = 0; i < 6 && last().value(QStringLiteral("route")).toString() == QStringLiteral("/intro"); ++i) {
        if (!click(QStringLiteral("introPrimaryButton")))
            return false;
        // Gives the trace time to show the next route. Without it the loop could see "/intro" once
        // more and wait for a button that has already gone.
        idle(700);
    }
    if (!typeInto(QStringLiteral("phoneNumberLineEdit"), QStringLiteral("712345678"))
        || !click(QStringLiteral("phoneContinueButton")) || !waitForRoute(QStringLiteral("/new-user")))
        return false;
    if (!typeInto(QStringLiteral("firstNameLineEdit"), QStringLiteral("Asha"))
        || !typeInto(QStringLiteral("lastNameLineEdit"), QStringLiteral("Bakari"))
        || !typeInto(QStringLiteral("emailLineEdit"), QStringLiteral("asha@duka.tz"))
        || !click(QStringLiteral("newUserContinueButton")) || !waitForRoute(QStringLiteral("/business")))
        return false;
    if (!typeInto(QStringLiteral("businessNameLineEdit"), QStringLiteral("Duka la Asha"))
        || !click(QStringLiteral("businessTypeSelectorButton"))
        || !typeInto(QStringLiteral("businessTypeSearchLineEdit"), QStringLiteral("retail"))
        || !waitForWidget(QStringLiteral("businessTypeListView")))
        return false;
    settle();
    // The first row of the filtered list.
    const QRect list = *widget(QStringLiteral("businessTypeListView"));
    if (!xdotool({ QStringLiteral("mousemove"), QString::number(list.center().x()),
            QString::number(list.top() + 20), QStringLiteral("click"), QStringLiteral("1") }))
        return false;
    idle(600);
    if (!click(QStringLiteral("businessNextButton")) || !waitForRoute(QStringLiteral("/security")))
        return false;
    QString code;
    // The outbox is searched only once the code field is shown. The code is assigned inside the
    // condition, so an empty one afterwards means the wait ran out.
    display_.pumpUntil([&] { return widget(QStringLiteral("otpCodeLineEdit")) && !(code = newestCode()).isEmpty(); }, 20000);
    if (code.isEmpty())
        return fail(QStringLiteral("no SMS code"));
    if (!typeInto(QStringLiteral("otpCodeLineEdit"), code) || !waitForWidget(QStringLiteral("newPinLineEdit"), 20000))
        return false;
    if (!typeInto(QStringLiteral("newPinLineEdit"), QStringLiteral("1234")))
        return false;
    idle(500);
    if (!typeInto(QStringLiteral("confirmPinLineEdit"), QStringLiteral("1234")))
        return false;
    // The success page, or straight home once the new owner's rights have loaded.
    const auto route = [&] { return last().value(QStringLiteral("route")).toString(); };
    // The result is not checked here: if neither route came, waitForRoute() below waits again and
    // records the failure.
    display_.pumpUntil([&] { return route() == QStringLiteral("/success") || route() == QStringLiteral("/"); }, 30000);
    if (route() == QStringLiteral("/success") && !click(QStringLiteral("goToDashboardButton")))
        return false;
    if (!waitForRoute(QStringLiteral("/")))
        return false;
    return waitForWidget(QStringLiteral("menuButton"));
}

void ProgramDrive::skipTour()
{
    // A section's first visit may start its guided tour over the page.
    settle();
    if (widget(QStringLiteral("pageTourSkip"))) {
        click(QStringLiteral("pageTourSkip"));
        settle();
    }
}

bool ProgramDrive::openFromMenu(const QString& panelKey, const QString& route)
{
    // A tour left open would cover the menu button. The second call, after the pause, removes the
    // one the new section may have started, so "sales" is opened through "panelEntry_sales" and
    // left uncovered.
    skipTour();
    if (!click(QStringLiteral("menuButton")) || !click(QStringLiteral("panelEntry_") + panelKey)
        || !waitForRoute(route))
        return false;
    // Past the page's skeleton and its first data.
    idle(1500);
    skipTour();
    return true;
}

// May be called more than once, as the destructor does after an explicit call. The request goes to
// every mapped window on the display, not only the child's, so other programs should not share it.
// The child gets up to 10 seconds to exit before its object is dropped.
void ProgramDrive::close()
{
    if (!child_)
        return;
    if (!child_->poll()) {
        for (const auto& window : display_.mappedWindows())
            display_.requestClose(window.id);
        child_->waitFor(10000);
    }
    child_.reset();
}

ResidentMemory residentMemory(pid_t pid)
{
    ResidentMemory figures;
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return figures;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Both labels are four characters long, and the kernel gives kB: "Rss: 204800 kB" becomes
        // 200 MiB. The colon in the tests below keeps lines such as "Pss_Anon:" out. An unreadable
        // file leaves both figures at 0.
        const auto kib = [&] { return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0; };
        if (line.startsWith("Rss:"))
            figures.rss = kib();
        else if (line.startsWith("Pss:"))
            figures.pss = kib();
    }
    return figures;
}
