#include "window/messagepane.h"

#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <utility>

#include "window/cptext.h"

namespace kovrin {

namespace {

// A pane block that holds a run-log line (its user state); typed lines keep the default.
constexpr int kLogLineState = 1;

}  // namespace

MessagePane::MessagePane(QWidget* parent, LineSource lines, std::function<int()> shown,
                         std::function<bool()> idle, const int& tail, const int& most)
    : QPlainTextEdit(parent),
      lines_(std::move(lines)),
      shown_(std::move(shown)),
      idle_(std::move(idle)),
      tail_(tail),
      most_(most) {
    // The pane follows the log's end until the operator scrolls away from it, and again
    // once the operator is back at the end (the pane's own changes do not count).
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!editing_) follows_ = value >= verticalScrollBar()->maximum();
    });
    // Read back at the pane's top: after the scroll has settled, not inside it.
    connect(
        verticalScrollBar(), &QScrollBar::valueChanged, this,
        [this](int value) {
            if (value == verticalScrollBar()->minimum()) ScrollBack();
            if (value == verticalScrollBar()->maximum()) ScrollForward();
        },
        Qt::QueuedConnection);
}

void MessagePane::resizeEvent(QResizeEvent* event) {
    const QScopedValueRollback editing(editing_, true);
    QPlainTextEdit::resizeEvent(event);
    if (follows_) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void MessagePane::Ready() {
    setFocus();
    // The empty line where the operator types the next command, in view.
    if (detached_) Reattach();
    follows_ = true;
    AddLine({});
}

bool MessagePane::KeyReattaches() {
    if (!detached_ || !idle_()) return false;
    Reattach();
    AddLine({});
    return true;
}

void MessagePane::ToStart() {
    ShowLogLine(0, 0, 0);
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void MessagePane::ToEnd() {
    Reattach();
    if (idle_()) AddLine({});
}

int MessagePane::LineCount() const {
    const QTextDocument* doc = document();
    return doc->blockCount() - (doc->lastBlock().length() <= 1 ? 1 : 0);
}

QStringList MessagePane::Lines() const {
    QStringList lines;
    const int count = LineCount();
    QTextBlock b = document()->begin();
    for (int i = 0; i < count; ++i, b = b.next()) lines << b.text();
    return lines;
}

bool MessagePane::AtEnd() const {
    return follows_;
}

void MessagePane::AddLine(const QString& line, bool logLine) {
    const bool follow = AtEnd();
    const QScopedValueRollback editing(editing_, true);
    QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    if (end.block().length() <= 1) {
        end.insertText(line);
        if (logLine) end.block().setUserState(kLogLineState);
        end.insertBlock();
        end.block().setUserState(-1);
    } else {
        end.insertBlock();
        end.insertText(line);
        end.block().setUserState(logLine ? kLogLineState : -1);
    }
    if (follow) {
        setTextCursor(end);
        ensureCursorVisible();
    } else {
        bar->setValue(value);  // the operator reads back: the view stays
    }
}

// Drops first lines while the pane holds more than `keep`; a view away from the end stays on
// its line.
void MessagePane::Trim(int keep) {
    const QScopedValueRollback editing(editing_, true);
    QTextDocument* doc = document();
    const int extra = LineCount() - keep;
    if (extra <= 0) return;
    QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    QTextCursor first(doc->firstBlock());
    int logLines = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid() && b.blockNumber() < extra; b = b.next())
        if (b.userState() == kLogLineState) ++logLines;
    first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, extra);
    first.removeSelectedText();
    logFirst_ += logLines;
    if (!follows_) bar->setValue(std::max(value - extra, bar->minimum()));
}

// Drops the last `lines` lines (read back so far that the pane would hold too many): from
// then on the pane is detached from the log's end, which it reads again when scrolled down
// to it.
void MessagePane::DropBottom(int lines) {
    QTextDocument* doc = document();
    const int keep = LineCount() - lines;
    if (lines <= 0 || keep < 0) return;
    if (!detached_) {
        detached_ = true;
        logEnd_ = shown_();
    }
    QTextBlock b = doc->findBlockByNumber(keep);
    QTextCursor drop(doc);
    drop.setPosition(b.position());
    for (; b.isValid(); b = b.next())
        if (b.userState() == kLogLineState) --logEnd_;
    drop.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    drop.removeSelectedText();
}

// At the pane's top: the chunk of run-log lines before the oldest one it holds, read through
// the line source, inserted above with the view kept on the same line.  Beyond `most` lines
// the newest lines make room.
void MessagePane::ScrollBack() {
    if (logFirst_ <= 0) return;
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() != bar->minimum()) return;
    const int count = std::min(kChunk, logFirst_);
    const std::vector<std::string> lines = lines_(logFirst_ - count, count);
    if (lines.empty()) return;
    const QScopedValueRollback editing(editing_, true);
    follows_ = false;
    DropBottom(LineCount() + int(lines.size()) - most_);
    QString text;
    for (const std::string& line : lines) text += FromCp(line) + QLatin1Char('\n');
    QTextDocument* doc = document();
    const int oldFirstState = doc->firstBlock().userState();
    QTextCursor top(doc);
    top.movePosition(QTextCursor::Start);
    top.insertText(text);
    QTextBlock b = doc->firstBlock();
    for (int i = 0; i < int(lines.size()) && b.isValid(); ++i, b = b.next())
        b.setUserState(kLogLineState);
    if (b.isValid()) b.setUserState(oldFirstState);
    logFirst_ -= int(lines.size());
    bar->setValue(bar->minimum() + int(lines.size()));
}

// At the pane's end while detached: the chunk of run-log lines after the newest one it
// holds, added below with the view kept; once the pane has reached the log's end it follows
// it again.
void MessagePane::ScrollForward() {
    if (!detached_) return;
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() != bar->maximum()) return;
    const int count = std::min(kChunk, shown_() - logEnd_);
    const std::vector<std::string> lines = lines_(logEnd_, count);
    const QScopedValueRollback editing(editing_, true);
    follows_ = false;
    const int value = bar->value();
    QTextDocument* doc = document();
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    const int firstNew = end.block().blockNumber();  // the empty last block
    QString text;
    for (const std::string& line : lines) text += FromCp(line) + QLatin1Char('\n');
    end.insertText(text);
    QTextBlock b = doc->findBlockByNumber(firstNew);
    for (int i = 0; i < int(lines.size()) && b.isValid(); ++i, b = b.next())
        b.setUserState(kLogLineState);
    if (b.isValid()) b.setUserState(-1);
    logEnd_ += int(lines.size());
    bar->setValue(value);
    if (logEnd_ >= shown_()) {
        detached_ = false;
        if (idle_()) AddLine({});  // the line to type on, dropped with the others
    }
    Trim(most_);
}

// The pane as it follows the log: its last `tail` lines, the view at the end.
void MessagePane::Reattach() {
    const int end = shown_();
    Load(std::max(end - tail_, 0), end);
    follows_ = true;
    QTextCursor last(document());
    last.movePosition(QTextCursor::End);
    setTextCursor(last);
    ensureCursorVisible();
}

// The pane holds run-log lines first .. end - 1 and nothing else; short of the log's end
// it is detached from it.
void MessagePane::Load(int first, int end) {
    const QScopedValueRollback editing(editing_, true);
    clear();
    logFirst_ = first;
    QString text;
    for (const std::string& line : lines_(first, end - first))
        text += FromCp(line) + QLatin1Char('\n');
    QTextCursor cursor(document());
    cursor.insertText(text);
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next())
        b.setUserState(b.next().isValid() ? kLogLineState : -1);
    detached_ = end < shown_();
    logEnd_ = end;
    follows_ = false;
}

// The pane's block that holds run-log line `index`, or an invalid block.
QTextBlock MessagePane::LogBlock(int index) const {
    int at = logFirst_;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        if (b.userState() != kLogLineState) continue;
        if (at++ == index) return b;
    }
    return {};
}

// The run-log line at the top of the pane's view.
int MessagePane::TopLogLine() const {
    const QTextBlock top = cursorForPosition(QPoint(0, 0)).block();
    int at = logFirst_;
    for (QTextBlock b = document()->firstBlock(); b.isValid() && b != top; b = b.next())
        if (b.userState() == kLogLineState) ++at;
    return at;
}

// Run-log line `index` in view, its characters column .. column + length - 1 selected; a
// line the pane does not hold is read with the lines around it.
void MessagePane::ShowLogLine(int index, int column, int length) {
    QTextBlock block = LogBlock(index);
    if (!block.isValid()) {
        const int end = shown_();
        const int first = std::clamp(index - tail_ / 2, 0, std::max(end - tail_, 0));
        Load(first, std::min(first + tail_, end));
        if (!detached_ && idle_()) AddLine({});  // the line to type on
        block = LogBlock(index);
        if (!block.isValid()) return;
    }
    const QScopedValueRollback editing(editing_, true);
    follows_ = false;
    QTextCursor at(block);
    at.setPosition(block.position() + column);
    at.setPosition(block.position() + column + length, QTextCursor::KeepAnchor);
    setTextCursor(at);
    centerCursor();
}

void MessagePane::Append(const QString& line, bool logLine) {
    if (!logLine) {
        AddLine(line);
        return;
    }
    // The pane can hold no more while the operator reads back: the line waits in the run
    // log until the pane is scrolled down to it.
    if (!detached_ && !AtEnd() && LineCount() >= most_) {
        detached_ = true;
        logEnd_ = shown_();
    }
    if (detached_) return;
    const bool follow = AtEnd();
    AddLine(line, true);
    Trim(follow ? tail_ : most_);
}

}  // namespace kovrin
