// The command-line routine on any parameters: the input's lines, each as UTF-8.
#include "FuzzCheck.h"

#include "app/CommandLine.h"

using namespace quellix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList parameters;
    for (const QByteArray &line : fuzzText(data, size).toByteArray().split('\n'))
        parameters.append(QString::fromUtf8(line));

    const CommandLineRequest request = parseCommandLine(parameters);
    FUZZ_CHECK(request.percentage == -1 || (request.percentage >= 1 && request.percentage <= 90));
    FUZZ_CHECK(request.passes <= 10);
    FUZZ_CHECK(!request.runs() || parameters.size() == 3);
    FUZZ_CHECK(
        request.help == (hasSwitch(parameters, QStringLiteral("help")) || hasSwitch(parameters, QStringLiteral("?"))));
    // Parameters that ask for nothing are named one rule, on one line.
    const QString rule = unusableParameters(parameters, request);
    FUZZ_CHECK(rule.isEmpty() == (parameters.isEmpty() || request.help || request.runs()));
    FUZZ_CHECK(!rule.contains(u'\n') && !rule.contains(u'\r'));
    return 0;
}
