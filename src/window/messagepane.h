// MessagePane: the message pane Hlaseni, a multi-line box over the run log.
//
// It keeps the tail of the run log (`tail` lines) while it follows the end; scrolled to its
// top, it reads the older lines through its line source (Console::LogLines) a chunk at a
// time, so the run log can be read back from its first line without the pane holding a copy
// of a long run.  While the operator reads back, new lines are added below without moving
// the view.  The pane holds at most `most` lines: reading back further lets go of its newest
// lines (the pane is then detached from the log's end), which it reads again when scrolled
// down to them.
//
// The pane's lines end with a line break, as lines added to a multi-line box do: after each
// added line the caret waits at the start of an empty last block, which is not a line of
// its own.  A line added after text that has no break yet (a line the operator typed) gets
// the break in front of it instead.  Lines the operator typed and the window's own lines
// stay in the pane among the run log's.
//
// Thread contract: the window's thread only, the line source included.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QTextBlock;

namespace kovrin {

class MessagePane : public QPlainTextEdit {
    Q_OBJECT

  public:
    // Run-log lines first .. first + count - 1 (code page 1250), fewer where the log ends.
    using LineSource = std::function<std::vector<std::string>(int first, int count)>;

    // lines: the run log's lines; shown: how many of them the window has been given;
    // idle: whether the controls are idle (a pane back at the log's end then gets an empty
    // line to type on).  tail and most are read whenever the pane trims or reads back.
    MessagePane(QWidget* parent, LineSource lines, std::function<int()> shown,
                std::function<bool()> idle, const int& tail, const int& most);

    // The lines read back at a time.
    static constexpr int kChunk = 500;

    // The pane's lines: its blocks, less the empty block after the last line break.
    QStringList Lines() const;
    int LineCount() const;

    // A line at the end: a run-log line (logLine), or the window's own.  A run-log line
    // waits in the run log while the pane is detached or full.
    void Append(const QString& line, bool logLine);
    // A job is over: the pane back at the log's end, with an empty line to type on.
    void Ready();
    // A key that types, while idle and detached: the pane goes back to the log's end with an
    // empty line to type on, and the key goes no further (true).
    bool KeyReattaches();
    // Ctrl+Home: the log's first lines; Ctrl+End: the log's end.
    void ToStart();
    void ToEnd();

    // Run-log line `index` in view, its characters column .. column + length - 1 selected; a
    // line the pane does not hold is read with the lines around it.
    void ShowLogLine(int index, int column, int length);
    // The run-log line at the top of the view.
    int TopLogLine() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void AddLine(const QString& line, bool logLine = false);
    bool AtEnd() const;
    void Trim(int keep);
    void DropBottom(int lines);
    void ScrollBack();
    void ScrollForward();
    void Reattach();
    void Load(int first, int end);
    QTextBlock LogBlock(int index) const;

    LineSource lines_;
    std::function<int()> shown_;
    std::function<bool()> idle_;
    const int& tail_;
    const int& most_;
    int logFirst_ = 0;       // run-log index of the oldest run-log line in the pane
    bool follows_ = true;    // the pane shows the log's end and keeps showing it
    bool detached_ = false;  // read back past `most` lines: the log's end is not held
    int logEnd_ = 0;         // while detached: run-log index after the newest line held
    bool editing_ = false;   // the pane changes itself
};

}  // namespace kovrin
