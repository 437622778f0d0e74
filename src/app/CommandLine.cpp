/*
 * Turns the parameters of a start into a request, words the reason when they cannot be used, and
 * derives the exit status from the outcome. Help switches are looked for among any number of
 * parameters; values are read only when there are exactly three, from left to right up to the
 * first unusable one. What was read before that stays in the request, so a run may still follow.
 */
#include "app/CommandLine.h"

#include <optional>

namespace quellix {
namespace {

// Blanks and control characters go, as the old Trim did.
QString trimControls(const QString &text)
{
    // Text of blanks alone ends with first equal to last, which gives an empty string.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= ' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= ' ')
        --last;
    return text.mid(first, last - first);
}

std::optional<qint32> toInt32(const QString &text)
{
    bool ok = false;
    // Empty text, trailing letters and numbers beyond 32 bits all clear ok.
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

bool hasSwitch(const QStringList &parameters, const QString &word)
{
    // The whole parameter must match: "/HELP" counts as help, "/help:1" does not.
    const QString wanted = '/' + word.toLower();
    for (const QString &parameter : parameters) {
        if (parameter.startsWith('/') && parameter.toLower() == wanted)
            return true;
    }
    return false;
}

CommandLineRequest parseCommandLine(const QStringList &parameters)
{
    CommandLineRequest request;
    request.help = hasSwitch(parameters, QStringLiteral("help")) || hasSwitch(parameters, QStringLiteral("?"));
    if (parameters.size() != 3)
        return request;

    using Stop = CommandLineRequest::Stop;
    const auto stopAt = [&request](Stop why, const QString &parameter) {
        request.stop = why;
        request.stoppedAt = parameter;
    };
    for (const QString &parameter : parameters) {
        const QString text = parameter.toLower();
        // The colon must be the third character. "/f:50 /a:2 /help" stops at the last parameter
        // and still runs with 50 and 2; with "/help" in front nothing is read.
        if (text.indexOf(':') != 2) {
            stopAt(Stop::Form, parameter);
            break;
        }
        const QString key = text.left(2);
        const QString value = trimControls(text.mid(3));
        if (key == QLatin1String("/f")) {
            const auto number = toInt32(value);
            if (!number) {
                // Drops the value of an earlier /f:, so that "/f:50 /a:2 /f:x" gives no run.
                request.percentage = -1;
                stopAt(Stop::Percentage, parameter);
                break;
            }
            request.percentage = std::clamp(*number, 1, 90);
        } else if (key == QLatin1String("/a")) {
            const auto number = toInt32(value);
            if (!number) {
                request.passes = 0;
                stopAt(Stop::Passes, parameter);
                break;
            }
            // Only the low byte counts: 256 gives 0 and so 1 pass, 258 gives 2, 300 gives 44 and
            // so 10, -1 gives 255 and so 10.
            const quint8 low = static_cast<quint8>(static_cast<quint32>(*number) & 0xFFu);
            request.passes = low == 0 ? 1 : std::min<quint8>(low, 10);
        } else if (key == QLatin1String("/s")) {
            // The value is in lower case by now, so "YES" counts too; any other word sets silent
            // to false.
            static const QStringList yes = {"y", "yes", "t", "true", "on"};
            request.silent = yes.contains(value);
        }
    }
    return request;
}

QString commandLineHelpText()
{
    const QString lineBreak = QStringLiteral("\r\n");
    const QString blanks(10, ' ');
    return QStringLiteral("Quellix Professional - Command Line Use:") + lineBreak + lineBreak + blanks
        + QStringLiteral("/help or /? - Displays command line help window.") + lineBreak + lineBreak + blanks
        + QStringLiteral("/f:<percent to free> - 1% to 100% of memory to free.") + lineBreak + blanks
        + QStringLiteral("/a:<number of passes> - number of times memory is cleaned.") + lineBreak + blanks
        + QStringLiteral("/s:<true/false> - silent mode t,true,y,yes,on / f,false,n,no,off ") + lineBreak + lineBreak
        + QStringLiteral("Example: \"Quellix.exe /f:50 /a:2 /s:true\" = Free 50% with two passes ")
        + QStringLiteral("silently.") + lineBreak + lineBreak
        + QStringLiteral("Incorrect parameter(s) results in no action ")
        + QStringLiteral("i.e. Command is ignored and Quellix doe not run.");
}

QString unusableParameters(const QStringList &parameters, const CommandLineRequest &request)
{
    if (parameters.isEmpty() || request.help || request.runs())
        return {};
    // The parameter as typed, each control character (a line break in quotes) shown as "?",
    // so that the reason stays one line.
    QString shown = request.stoppedAt;
    for (QChar &character : shown) {
        if (character.category() == QChar::Other_Control)
            character = u'?';
    }
    const QString quoted = QStringLiteral(" (\"%1\")").arg(shown);
    QString rule;
    // The count is tested first because parsing leaves stop at None unless there are three. Three
    // parameters without a stop mean that /f: or /a: was not among them.
    if (parameters.size() != 3)
        rule = QStringLiteral("exactly three parameters are read (%1 given)").arg(parameters.size());
    else if (request.stop == CommandLineRequest::Stop::Form)
        rule = QStringLiteral("each parameter is a switch, a colon and a value, such as /f:50") + quoted;
    else if (request.stop == CommandLineRequest::Stop::Percentage)
        rule = QStringLiteral("/f: takes a whole number, the percent of memory to free") + quoted;
    else if (request.stop == CommandLineRequest::Stop::Passes)
        rule = QStringLiteral("/a: takes a whole number, the number of passes") + quoted;
    else
        rule = QStringLiteral("a run needs both /f: and /a:");
    return QStringLiteral("nothing was freed: ") + rule;
}

int CommandLineOutcome::exitStatus() const
{
    if (failed || entryUnsaved)
        return 1;
    // A lone "/help" is marked unusable too, as it asks for no run, but the text shown answers it:
    // status 0.
    return unusable && !helpShown ? 2 : 0;
}

} // namespace quellix
