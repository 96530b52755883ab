// MessagePane: the message pane Hlaseni, drawn from the scroll-back model LogView
// (console/logview.h), which holds every rule of what the pane shows.
//
// The text box holds only the rows the view shows, top first, and below them, while the
// view is at the tail, the input row: the last block, the one place the operator edits.
// Its scroll bar is the view's (one position per row, the whole run log and the pane's
// rows), not the text box's own.  Keys, the wheel and the bar go to the view; after each
// change the box is drawn again from it.  A key that types while the caret is elsewhere
// goes to the input row first, at the tail.  The input row's text is kept as typed
// (Unicode); the view holds it in code page 1250, like the rows.
//
// Long rows wrap.  A view of rows taller than the box shows its top rows, and at the tail
// its bottom ones, so that the input row stays in sight.
//
// Thread contract: the window's thread only, the line source included.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <optional>
#include <string_view>

#include "console/logview.h"

class QScrollBar;

namespace kovrin {

class MessagePane : public QPlainTextEdit {
    Q_OBJECT

  public:
    // lines: the run log's lines (Console::LogLines).
    MessagePane(QWidget* parent, LineSource lines);

    const LogView& view() const { return view_; }
    // The view's scroll bar.
    QScrollBar* ScrollBar() const { return bar_; }

    // Every row of the pane, the typed text on the input row last when there is any (log
    // lines read through the line source).
    QStringList Lines() const;
    int LineCount() const;

    // A run-log line (logLine), or a line of the window's own, at the end.
    void Append(std::string_view line, bool logLine);
    // A job is over: the empty line to type on, the view at the tail.
    void Ready();
    // Enter while idle: the caret's row is the line the core was given (taken: it ran).  On
    // the input row its text stays as a row of its own and the input row is empty again;
    // on an earlier row the view goes to the tail when the line ran.
    void Entered(bool taken);
    // The whole row that holds the caret, as shown.
    QString CaretLine() const;

    // Scroll keys (Page Up / Page Down, Ctrl+Home / Ctrl+End, and the arrows past the rows
    // shown), taken also during a job.  True: the key was used.
    bool ScrollKey(const QKeyEvent* event);
    // A key that types, before it reaches the box: the caret goes to the input row, at the
    // tail.  True: the key must go no further (a Backspace at the input row's start, which
    // would join it to the row above).
    bool BeforeTyping(const QKeyEvent* event);

    // Ctrl+F and F3: the next match in the run log, brought into view and selected.
    std::optional<LogMatch> Find(const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;  // a new font: the rows that fit
    void wheelEvent(QWheelEvent* event) override;
    // A paste keeps the input row one line.
    void insertFromMimeData(const QMimeData* source) override;

  private:
    // Where the caret stands: on the input row, or on a row of the view, at a column.
    struct Caret {
        bool input = true;
        int row = 0;
        int column = 0;
    };

    void Refresh();
    void Edited();
    void Scroll(LogView::Move move, int times = 1);
    void ToInput();
    int RowsThatFit() const;
    bool CaretOnInput() const;
    Caret TakeCaret() const;
    void PutCaret(const Caret& caret);

    LogView view_;
    QScrollBar* bar_;
    QString input_;            // the input row as typed
    Caret caret_;              // where the caret goes when the box is drawn again
    bool placeCaret_ = false;  // put it there even when the box's text stays
    bool drawing_ = false;     // the box is being drawn from the view
    // What the box shows since it was last drawn: the view's first row, and whether its
    // last block is the input row.
    int shownFirst_ = -1;
    bool shownInput_ = false;
};

}  // namespace kovrin
