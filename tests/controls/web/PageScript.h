// Runs a script in a page of the browser engine and waits for its answer: in the
// application's own script world, which works while the page's JavaScript is off.
#pragma once

#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gtest/gtest.h>

#include <memory>

namespace kelvara::test {

// Generous: the first page also starts the engine's processes.
inline constexpr int kPageTimeoutMs = 60000;

// The script's answer; a page that gives none in time fails the test here (a missing answer
// read as a number would be 0, which some checks expect) and an empty value is returned.
inline QVariant RunPageScript(QWebEnginePage& page, const QString& script) {
    // Shared with the callback, which may still come after a wait that gave up.
    struct Answer {
        bool done = false;
        QVariant value;
    };
    const auto answer = std::make_shared<Answer>();
    page.runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, kPageTimeoutMs)) {
        ADD_FAILURE() << "the page did not answer " << script.toStdString();
        return {};
    }
    return answer->value;
}

}  // namespace kelvara::test
