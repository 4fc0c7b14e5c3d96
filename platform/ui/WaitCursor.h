// The wait cursor over the whole application while a slow command runs on the user-interface
// thread; the cursor before it comes back when the scope ends, also through an exception.
#pragma once

#include <QApplication>

namespace kelvara {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace kelvara
