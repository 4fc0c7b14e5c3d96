// Windows and their controls.
//
// A control keeps the integer id the program's code names it by (a named constant such as
// 1005 for "Resize All"), stored as a property of the widget. A window finds its control by id
// with FindControl, which searches the window's descendants but stops at window boundaries:
// a child that is a window of its own (a top-level widget, or one marked with
// MarkWindowBoundary, such as a form inside a frame or the results window's browser host)
// keeps its controls to itself, so equal ids of two windows never collide.
//
// Windows that take the messages of workers own an Inbox (platform/qt/Channel.h).
// Handlers keep the names the program's code gives them and are connected to Qt's signals:
// clicked for a button command, textChanged for an edit change (it fires on programmatic
// changes too, as the platform's change notification did), activated for a combo selection.
// A handler runs through RunCommand, so a FileException never crosses the event loop.
#pragma once

#include <QSize>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

class QAbstractButton;

namespace kelvara {

void SetControlId(QWidget* control, int id);
// 0 for a widget without an id.
int ControlId(const QWidget* control);

// The one way to make a control the code names: a new Control built from the arguments,
// carrying id. NewControl<QLineEdit>(1000), NewControl<QPushButton>(1002, "browse...").
template <class Control, class... Arguments>
Control* NewControl(int id, Arguments&&... arguments) {
    auto* control = new Control(std::forward<Arguments>(arguments)...);
    SetControlId(control, id);
    return control;
}

// The text of a control as the platform's window text: an edit's or an editable combo box's
// text, a label's, a button's caption, else the window title. A label set this way shows its
// text as plain text: window texts carry paths and names, never markup. A path field
// (platform/ui/PathField.h) gives and takes its path's bytes.
std::string WindowText(const QWidget* control);
void SetWindowText(QWidget* control, const std::string& text);

// A tooltip that shows text exactly as written. Qt renders a tip that looks like markup as
// rich text, so such a tip is escaped; any other is returned unchanged.
QString PlainToolTip(const QString& text);

void MarkWindowBoundary(QWidget* window);
bool IsWindowBoundary(const QWidget* widget);

// The first descendant of window with that id, breadth first, not looking inside other
// windows; null when none.
QWidget* FindControl(const QWidget* window, int id);
template <class Control>
Control* FindControlAs(const QWidget* window, int id) {
    return qobject_cast<Control*>(FindControl(window, id));
}

// Enables or disables the window's controls of these ids; an id without a control is passed
// over.
void EnableIds(const QWidget* window, std::initializer_list<int> ids, bool enable);

// Puts the focus on a field whose value was refused, its text selected when it is an edit, so
// the person can type the mended value at once. Null does nothing.
void FocusRefusedField(QWidget* field);

// Enter in the window presses its default button, in any window (Qt does this only inside a
// QDialog). Enter on a focused push button presses that button instead. A disabled or hidden
// default button is not pressed. Calling it again replaces the default button. A null button
// makes a window without one: Enter presses only a focused push button, never a button the
// dialog would otherwise take for its default (call it once the window's buttons exist).
void SetDefaultButton(QWidget* window, QAbstractButton* button);
QAbstractButton* DefaultButton(const QWidget* window);

// Dialog units to pixels with the fixed base units 6 x 13 (an 8-point dialog font), which the
// program's pixel constants assume. A size in dialog units is a window's initial size only.
QSize DialogUnitsToPixels(int width, int height);
// Resizes window to the initial size of dialog template id, when the template exists.
void ApplyDialogTemplateSize(QWidget* window, int templateId);

// Runs a command handler. A FileException it raises is shown in the message box (as the
// platform's file exception reported itself) and goes no further.
void RunCommand(QWidget* owner, const std::function<void()>& handler);

// The message shown for a file exception: "<path> was not found.", "<path> could not be
// accessed.", ... by its error number.
std::string FileExceptionMessage(const std::string& path, int error);

// Connects the clicked signal of control id in window to handler, run through RunCommand.
// False when there is no such button.
bool OnClicked(QWidget* window, int id, std::function<void()> handler);

}  // namespace kelvara
