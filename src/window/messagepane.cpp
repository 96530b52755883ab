#include "window/messagepane.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

#include "window/cptext.h"

namespace kovrin {

MessagePane::MessagePane(QWidget* parent, LineSource lines)
    : QPlainTextEdit(parent), view_(std::move(lines)), bar_(new QScrollBar(Qt::Vertical, this)) {
    // The box's own bar would scroll only the rows it holds; the view's bar stands in its
    // place.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, bar_->sizeHint().width(), 0);
    bar_->setSingleStep(1);
    connect(bar_, &QScrollBar::valueChanged, this, [this](int position) {
        if (drawing_) return;
        caret_ = TakeCaret();
        view_.SetScrollPosition(position);
        Refresh();
    });
    connect(this, &QPlainTextEdit::textChanged, this, &MessagePane::Edited);
    Refresh();
}

int MessagePane::RowsThatFit() const {
    const int margin = int(document()->documentMargin());
    return std::max((viewport()->height() - 2 * margin) / fontMetrics().lineSpacing(), 1);
}

void MessagePane::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect inside = contentsRect();
    const int width = bar_->sizeHint().width();
    bar_->setGeometry(inside.right() - width + 1, inside.top(), width, inside.height());
    caret_ = TakeCaret();
    view_.SetHeight(RowsThatFit());
    Refresh();
}

void MessagePane::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    caret_ = TakeCaret();
    view_.SetHeight(RowsThatFit());
    Refresh();
}

// The box drawn from the view: the rows shown and, at the tail, the input row.  Drawn
// again only when its text changed, so that a selection stays while nothing moves; the
// caret is put back on its row (or the nearest one shown).
void MessagePane::Refresh() {
    const QScopedValueRollback drawing(drawing_, true);
    QString text;
    for (const std::string& row : view_.Shown()) text += FromCp(row) + QLatin1Char('\n');
    if (view_.InputShown())
        text += input_;
    else
        text.chop(1);
    const bool changed = text != toPlainText();
    const bool moved = shownFirst_ != view_.First() || shownInput_ != view_.InputShown();
    shownFirst_ = view_.First();
    shownInput_ = view_.InputShown();
    if (changed) setPlainText(text);
    if (changed || moved || placeCaret_) PutCaret(caret_);
    placeCaret_ = false;
    // Rows that wrap may be more than the box shows: its top ones, or at the tail its bottom
    // ones with the input row.
    QScrollBar* inner = verticalScrollBar();
    inner->setValue(view_.Following() ? inner->maximum() : inner->minimum());
    if (view_.Following() && CaretOnInput()) ensureCursorVisible();

    bar_->setRange(0, view_.ScrollMax());
    bar_->setPageStep(view_.Height());
    bar_->setValue(view_.First());
    bar_->setEnabled(view_.ScrollMax() > 0);
}

bool MessagePane::CaretOnInput() const {
    const QTextCursor caret = textCursor();
    const QTextBlock last = document()->lastBlock();
    return shownInput_ && caret.block() == last && caret.anchor() >= last.position();
}

MessagePane::Caret MessagePane::TakeCaret() const {
    const QTextCursor caret = textCursor();
    if (CaretOnInput()) return {true, 0, caret.positionInBlock()};
    return {false, shownFirst_ + caret.blockNumber(), caret.positionInBlock()};
}

void MessagePane::PutCaret(const Caret& caret) {
    QTextDocument* doc = document();
    const int rowBlocks = doc->blockCount() - (shownInput_ ? 1 : 0);
    QTextBlock block = doc->lastBlock();
    if (!(caret.input && shownInput_) && rowBlocks > 0) {
        const int row = caret.input ? rowBlocks - 1 : caret.row - shownFirst_;
        block = doc->findBlockByNumber(std::clamp(row, 0, rowBlocks - 1));
    }
    QTextCursor at(block);
    at.setPosition(block.position() + std::clamp(caret.column, 0, block.length() - 1));
    setTextCursor(at);
}

// The operator's edit: the input row's text is taken; anything else the box let change is
// drawn back as the view has it.
void MessagePane::Edited() {
    if (drawing_) return;
    if (shownInput_) {
        input_ = document()->lastBlock().text();
        view_.SetInput(ToCp(input_));
    }
    caret_ = TakeCaret();
    Refresh();
}

void MessagePane::Scroll(LogView::Move move, int times) {
    caret_ = TakeCaret();
    for (int i = 0; i < times; ++i) view_.Scroll(move);
    Refresh();
}

void MessagePane::ToInput() {
    view_.ToTail();
    caret_ = {true, 0, int(input_.size())};
    placeCaret_ = true;
    Refresh();
}

void MessagePane::Append(std::string_view line, bool logLine) {
    caret_ = TakeCaret();
    if (logLine)
        view_.Append(line);
    else
        view_.AddRow(line);
    Refresh();
}

void MessagePane::Ready() {
    setFocus();
    view_.AddRow({});
    ToInput();
}

void MessagePane::Entered(bool taken) {
    if (CaretOnInput()) {
        view_.SetInput(ToCp(input_));
        view_.TakeInput();
        input_.clear();
        ToInput();
    } else if (taken) {
        ToInput();
    }
}

QString MessagePane::CaretLine() const {
    return textCursor().block().text();
}

bool MessagePane::ScrollKey(const QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_PageUp:
            Scroll(LogView::Move::PageUp);
            return true;
        case Qt::Key_PageDown:
            Scroll(LogView::Move::PageDown);
            return true;
        case Qt::Key_Home:
            if (!ctrl) return false;
            view_.Scroll(LogView::Move::Start);
            caret_ = {false, 0, 0};
            placeCaret_ = true;
            Refresh();
            return true;
        case Qt::Key_End:
            if (!ctrl) return false;
            ToInput();
            return true;
        case Qt::Key_Up:
            // Past the top row the view scrolls, the caret on the row that comes in.
            if (!isReadOnly() && textCursor().blockNumber() > 0) return false;
            view_.Scroll(LogView::Move::LineUp);
            caret_ = {false, view_.First(), textCursor().positionInBlock()};
            placeCaret_ = true;
            Refresh();
            return true;
        case Qt::Key_Down:
            if (!isReadOnly() && textCursor().block() != document()->lastBlock()) return false;
            Scroll(LogView::Move::LineDown);
            return true;
        default:
            return false;
    }
}

bool MessagePane::BeforeTyping(const QKeyEvent* event) {
    if (isReadOnly()) return false;
    const bool erases = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    const bool types = !event->text().isEmpty() && event->text().at(0).isPrint();
    if (!erases && !types && !event->matches(QKeySequence::Paste) &&
        !event->matches(QKeySequence::Cut))
        return false;
    if (!CaretOnInput()) ToInput();
    const QTextCursor caret = textCursor();
    return event->key() == Qt::Key_Backspace && !caret.hasSelection() &&
           caret.positionInBlock() == 0;
}

std::optional<LogMatch> MessagePane::Find(const QString& text) {
    caret_ = TakeCaret();
    const std::optional<LogMatch> found = view_.Find(ToCp(text));
    Refresh();
    if (found) {
        const QTextBlock block =
            document()->findBlockByNumber(view_.Row(found->line) - shownFirst_);
        if (block.isValid()) {
            QTextCursor match(block);
            match.setPosition(block.position() + found->column);
            match.setPosition(block.position() + found->column + found->length,
                              QTextCursor::KeepAnchor);
            setTextCursor(match);
        }
    }
    return found;
}

void MessagePane::wheelEvent(QWheelEvent* event) {
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    // Three rows a notch, as the system's text boxes scroll.
    const int rows = std::max(std::abs(delta) * 3 / 120, 1);
    Scroll(delta > 0 ? LogView::Move::LineUp : LogView::Move::LineDown, rows);
}

void MessagePane::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    insertPlainText(text);
}

QStringList MessagePane::Lines() const {
    QStringList lines;
    for (const std::string& row : view_.Rows(0, view_.RowCount())) lines << FromCp(row);
    if (!input_.isEmpty()) lines << input_;
    return lines;
}

int MessagePane::LineCount() const {
    return view_.RowCount() - 1 + (input_.isEmpty() ? 0 : 1);
}

}  // namespace kovrin
