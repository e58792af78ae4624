#include "screens/chat/ChatListView.h"

#include "api/ApiClient.h"
#include "screens/chat/ChatBubble.h"
#include "screens/chat/ChatBubbleDelegate.h"
#include "screens/chat/ChatMessageModel.h"
#include "screens/chat/NewMessagesPill.h"
#include "screens/chat/PictureCache.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/ThemeScope.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

namespace {

// Pixels between the pill and the bottom of the viewport.
constexpr int kPillMargin = 12;
constexpr int kScrollStep = 24;
constexpr qreal kFocusRadius = 12;

} // namespace

ChatListView::ChatListView(ApiClient& api, std::function<qint64()> pictureClock, QWidget* parent)
    : QListView(parent)
    , m_model(new ChatMessageModel(api.baseUrl(), this))
    , m_pictures(new PictureCache(api, QSize(ChatBubble::kContentMaxWidth, ChatBubble::kMaxPictureHeight),
                                  PictureCache::kByteBound, std::move(pictureClock), this))
    , m_delegate(new ChatBubbleDelegate(this))
    , m_pill(new NewMessagesPill(this)) {
    setObjectName(QStringLiteral("messageList"));
    setAccessibleName(QStringLiteral("Messages"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Bubbles are persistent editors that placeBubbles() opens and closes; clicks and keys must
    // not open editors of their own.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click on a bubble does not scroll the list to it.
    setAutoScroll(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLayoutMode(QListView::SinglePass);
    setResizeMode(QListView::Fixed);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // The panel behind the list shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kScrollStep);

    // The pill is a child of the list and not of the viewport, whose scrolling would carry it
    // along with the bubbles.
    m_pill->setObjectName(QStringLiteral("newMessagesPill"));
    m_pill->setOnPressed([this] { scrollToEnd(); });
    m_pill->hide();

    m_measureTimer.setSingleShot(true);
    // Fires when the event loop has dealt with its waiting events, so input comes before
    // measuring.
    m_measureTimer.setInterval(0);
    connect(&m_measureTimer, &QTimer::timeout, this, [this] { measureWhileIdle(); });
    connect(m_pictures, &PictureCache::settled, this,
            [this](const QString& address, bool resized) { pictureSettled(address, resized); });
    // Pictures that arrive together are laid out together.
    m_settledTimer.setSingleShot(true);
    m_settledTimer.setInterval(0);
    connect(&m_settledTimer, &QTimer::timeout, this, [this] { showSettledPictures(); });
}

ChatListView::~ChatListView() = default;

void ChatListView::setMessages(const QList<ChatMessage>& messages) {
    const bool firstLoad = !m_loaded;
    m_loaded = true;
    if (messages == m_model->messages()) {
        const auto [first, last] = visibleRows();
        requestPictures(first, last);
        return;
    }
    const int inserted = m_model->setMessages(messages);
    m_measureCursor = 0;
    if (firstLoad) {
        // A conversation opens at its newest messages; the rest is measured while the user reads.
        // The oldest, at the top where the list starts, get no measure and no bubble on the way:
        // each row measured there would cost a layout of the whole list.
        measureNewest();
        {
            const QScopedValueRollback passing(m_syncing, true);
            doItemsLayout();
        }
        scrollToEnd();
        return;
    }
    doItemsLayout();
    if (inserted > 0 && !m_newBelow.isValid()) {
        const QModelIndex first = m_model->index(m_model->rowCount() - inserted, 0);
        if (visualRect(first).top() >= viewport()->height()) {
            m_newBelow = first;
            placePill();
            m_pill->show();
            m_pill->raise();
            emit newMessagesBelowChanged(true);
        }
    }
    updateNewBelow();
}

void ChatListView::scrollToEnd() {
    // Rows measured on the way down may grow the list: go again until the end holds.
    for (int pass = 0; pass < 8; ++pass) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->maximum());
        // Called even though setValue() leads here through scrollContentsBy(): when the bar
        // already stands at its maximum, setValue() does nothing.
        syncVisible();
        if (bar->value() == bar->maximum()) {
            break;
        }
    }
    updateNewBelow();
}

ChatBubble* ChatListView::bubbleAt(int row) const {
    if (row < 0 || row >= m_model->rowCount()) {
        return nullptr;
    }
    return qobject_cast<ChatBubble*>(indexWidget(m_model->index(row, 0)));
}

QList<ChatBubble*> ChatListView::bubbles() const {
    QList<int> rows;
    for (const QPersistentModelIndex& index : m_open) {
        if (index.isValid()) {
            rows.append(index.row());
        }
    }
    // m_open is in the order the bubbles were opened, which follows the scrolling and not the
    // rows.
    std::sort(rows.begin(), rows.end());
    QList<ChatBubble*> found;
    for (const int row : rows) {
        if (ChatBubble* bubble = bubbleAt(row)) {
            found.append(bubble);
        }
    }
    return found;
}

bool ChatListView::isMeasuring() const {
    // Also true when the cursor has reached the end but a changed size still waits for its layout.
    return m_layoutStale || m_measureCursor < m_model->rowCount();
}

// Fills a bubble from the current state of the model, the picture cache and the voice fields. It
// serves new bubbles and refreshed ones alike, so a change to that state needs a refresh only for
// the bubbles already open.
void ChatListView::showInBubble(ChatBubble& bubble, int row) const {
    const ChatBubble::Content content = m_delegate->content(row);
    bubble.setMessage(m_model->message(row), m_model->isMine(row), content.address);
    if (content.media == ChatBubble::Media::Picture) {
        bubble.setPicture(content.picture, m_pictures->picture(content.address), content.pictureSize);
    } else if (content.media == ChatBubble::Media::Voice) {
        const auto duration = m_durations.constFind(content.address);
        // Matched by address, so two rows with the same voice note both show it playing.
        bubble.setVoice(m_voicePlaying && content.address == m_voiceAddress,
                        duration == m_durations.constEnd() ? std::nullopt : std::optional<qint64>(*duration));
        // The address is copied because content ends with this call. The handler is looked up at
        // the press, so one set later also reaches bubbles that exist already.
        bubble.setOnToggleVoice([this, address = content.address] {
            if (m_onToggleVoice) {
                m_onToggleVoice(address);
            }
        });
    }
}

void ChatListView::refreshBubbles(const std::function<bool(int row)>& which) {
    for (const QPersistentModelIndex& index : m_open) {
        if (index.isValid() && which(index.row())) {
            if (ChatBubble* bubble = bubbleAt(index.row())) {
                showInBubble(*bubble, index.row());
            }
        }
    }
}

void ChatListView::setVoiceState(const QString& address, bool playing) {
    // The note that played before needs a refresh too, or its bubble would go on showing it as
    // playing.
    const QString previous = m_voiceAddress;
    m_voiceAddress = address;
    m_voicePlaying = playing;
    refreshBubbles([&](int row) {
        const QString& shown = m_model->mediaAddress(row);
        return shown == address || shown == previous;
    });
}

void ChatListView::setVoiceDuration(const QString& address, qint64 milliseconds) {
    m_durations.insert(address, milliseconds);
    refreshBubbles([&](int row) { return m_model->mediaAddress(row) == address; });
}

void ChatListView::doItemsLayout() {
    {
        const QScopedValueRollback layingOut(m_layingOut, true);
        QListView::doItemsLayout();
        m_layoutStale = false;
        // The first row in view stays where it was.
        if (m_anchor.isValid()) {
            const int drift = visualRect(m_anchor).top() - m_anchorOffset;
            if (drift != 0) {
                verticalScrollBar()->setValue(verticalScrollBar()->value() + drift);
            }
        }
    }
    syncVisible();
}

std::pair<int, int> ChatListView::visibleRows() const {
    const int count = m_model->rowCount();
    // A hidden list has no rows in view, so a sync closes its bubbles; showEvent() brings them
    // back.
    if (count == 0 || !isVisible() || viewport()->height() <= 0) {
        return {-1, -1};
    }
    const int x = viewport()->width() / 2;
    const QModelIndex top = indexAt(QPoint(x, 0));
    if (!top.isValid()) {
        return {-1, -1};
    }
    const QModelIndex bottom = indexAt(QPoint(x, viewport()->height() - 1));
    // No row at the bottom edge means the messages end above it, so the last row is in view.
    return {top.row(), bottom.isValid() ? bottom.row() : count - 1};
}

void ChatListView::syncVisible() {
    // The layouts made below, and the scrolling they cause, lead back here.
    if (m_syncing) {
        return;
    }
    const QScopedValueRollback guard(m_syncing, true);
    // Rows measured while idle may not be laid out yet, and visibleRows() would answer from their
    // old places.
    if (m_layoutStale) {
        doItemsLayout();
    }
    // Rows in view are measured before they are drawn; what that changes is laid out again, the
    // first row in view keeping its place, until nothing in view changes any more.
    for (int pass = 0; pass < 4; ++pass) {
        const auto [first, last] = visibleRows();
        if (first < 0) {
            break;
        }
        const int count = m_model->rowCount();
        bool changed = false;
        // With rows 20 to 29 in view, rows 16 to 33 are measured, cut off at the ends of the list.
        for (int row = std::max(0, first - kRowsAround); row <= std::min(count - 1, last + kRowsAround);
             ++row) {
            // measure() stands first so that it runs for the remaining rows even after one has
            // changed.
            changed = m_delegate->measure(row) || changed;
        }
        if (!changed) {
            break;
        }
        doItemsLayout();
    }
    // Asked again, since the layouts above can change which rows are in view.
    const auto [first, last] = visibleRows();
    placeBubbles(first, last);
    requestPictures(first, last);
    keepAnchor();
    updateNewBelow();
    // A slice that is already due is left alone; restarting the timer at each scroll step would
    // put it off.
    if (isMeasuring() && !m_measureTimer.isActive()) {
        m_measureTimer.start();
    }
}

void ChatListView::measureNewest() {
    const int height = viewport()->height();
    int row = m_model->rowCount() - 1;
    for (int covered = 0; row >= 0 && covered < height; --row) {
        m_delegate->measure(row);
        covered += m_delegate->sizeHint(QStyleOptionViewItem(), m_model->index(row, 0)).height();
    }
    for (int more = 0; more < kRowsAround && row >= 0; ++more, --row) {
        m_delegate->measure(row);
    }
}

void ChatListView::keepAnchor() {
    const auto [first, last] = visibleRows();
    Q_UNUSED(last);
    if (first < 0) {
        // Without an anchor the next layout leaves the scroll position as it is.
        m_anchor = QPersistentModelIndex();
        return;
    }
    // A persistent index follows its message when rows are inserted or removed before it. The
    // offset is negative when the row is cut off by the top edge.
    m_anchor = m_model->index(first, 0);
    m_anchorOffset = visualRect(m_anchor).top();
}

// Closes the bubbles that left the range first, then opens the missing ones. m_open has to list
// the open editors, because bubbles() and refreshBubbles() find them through it.
void ChatListView::placeBubbles(int first, int last) {
    const int count = m_model->rowCount();
    const int from = std::max(0, first - kRowsAround);
    const int to = std::min(count - 1, last + kRowsAround);
    QList<QPersistentModelIndex> kept;
    for (const QPersistentModelIndex& index : std::as_const(m_open)) {
        if (!index.isValid()) {
            continue; // its row went, and the view released its bubble
        }
        // With nothing in view, all bubbles are closed.
        if (first < 0 || index.row() < from || index.row() > to) {
            closePersistentEditor(index);
        } else {
            kept.append(index);
        }
    }
    m_open = kept;
    if (first < 0) {
        return;
    }
    for (int row = from; row <= to; ++row) {
        const QModelIndex index = m_model->index(row, 0);
        // A bubble that is still open is kept, and its index is not added to m_open twice.
        if (!isPersistentEditorOpen(index)) {
            openPersistentEditor(index);
            m_open.append(index);
        }
    }
}

void ChatListView::requestPictures(int first, int last) {
    if (first < 0) {
        return;
    }
    const int count = m_model->rowCount();
    for (int row = std::max(0, first - kRowsAround); row <= std::min(count - 1, last + kRowsAround); ++row) {
        const QString& address = m_model->mediaAddress(row);
        if (ChatBubble::mediaOf(m_model->message(row), address) == ChatBubble::Media::Picture) {
            // Asked again at each sync while the row stays near the view, so the same address
            // comes many times.
            m_pictures->request(address, devicePixelRatioF());
        }
    }
}

void ChatListView::pictureSettled(const QString& address, bool resized) {
    m_settled.insert(address);
    // One resized picture in the batch is enough to need a layout.
    m_settledResized = m_settledResized || resized;
    m_settledTimer.start();
}

void ChatListView::showSettledPictures() {
    // Emptied before the bubbles are refreshed, so a picture that settles from here on belongs to
    // the next pass.
    const QSet<QString> settled = std::exchange(m_settled, {});
    // The bubbles come before the layout, which places them by their size hints.
    refreshBubbles([&](int row) { return settled.contains(m_model->mediaAddress(row)); });
    // A picture that came back after it was dropped keeps its size: nothing moves.
    if (std::exchange(m_settledResized, false)) {
        doItemsLayout();
    }
}

void ChatListView::measureWhileIdle() {
    const int count = m_model->rowCount();
    QElapsedTimer clock;
    clock.start();
    // The time is checked between rows, so a single long text can overrun the slice, but at least
    // one row is handled each time.
    while (m_measureCursor < count && clock.elapsed() < kMeasureSliceMs) {
        if (m_delegate->measure(m_measureCursor++)) {
            // Only noted here: laying out after each changed row would repeat the work for the
            // whole list.
            m_layoutStale = true;
        }
    }
    // Laid out at the end, or before, when the list is scrolled.
    if (m_measureCursor >= count && m_layoutStale) {
        doItemsLayout();
    }
    if (m_measureCursor < count) {
        m_measureTimer.start();
    }
}

void ChatListView::updateNewBelow() {
    // In a viewport 600 high, a new message with its top at 600 is still below; at 599 its first
    // pixel shows and the pill goes. A mark whose row was removed is invalid and ends the same
    // way.
    const bool below = m_newBelow.isValid() && visualRect(m_newBelow).top() >= viewport()->height();
    if (below) {
        return;
    }
    // isHidden() and not isVisible(): while the list itself is hidden the pill is not visible, yet
    // the signal still has to follow.
    const bool wasShown = !m_pill->isHidden();
    m_newBelow = QPersistentModelIndex();
    m_pill->hide();
    if (wasShown) {
        emit newMessagesBelowChanged(false);
    }
}

void ChatListView::placePill() {
    const QSize size = m_pill->sizeHint();
    const QRect area = viewport()->geometry();
    // QRect::bottom() is the last pixel inside, hence the 1. In a viewport 600 high at the list's
    // top, a pill 30 high is placed at 558 and ends 12 above the edge.
    m_pill->setGeometry(area.center().x() - size.width() / 2, area.bottom() + 1 - size.height() - kPillMargin,
                        size.width(), size.height());
}

void ChatListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // Scrolled by the user: the row now first in view is the one that keeps its place. A scroll
    // of the list's own, keeping that row in place as rows change size, leaves it as it is.
    if (!m_syncing && !m_layingOut) {
        keepAnchor();
    }
    syncVisible();
}

void ChatListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placePill();
    syncVisible();
}

// Keys move the scroll bar and not a current row, as QListView would have it.
void ChatListView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_End:
        // Not a plain jump to the maximum, which can grow as the last rows are measured.
        scrollToEnd();
        break;
    case Qt::Key_Home:
        bar->setValue(0);
        break;
    case Qt::Key_Down:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Up:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    default:
        // Everything else goes to the page, shortcuts included.
        event->ignore();
        return;
    }
    event->accept();
}

void ChatListView::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The delegate takes the new font before the layout, which asks it for the size of each
        // row. The rows are then estimates again, and the cursor restarts so that all get
        // measured.
        m_delegate->setFont(ChatBubble::textFont(this));
        m_measureCursor = 0;
        doItemsLayout();
    }
}

void ChatListView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    syncVisible();
}

void ChatListView::focusInEvent(QFocusEvent* event) {
    // Remembered for paintEvent(), so that focus gained by a click draws no ring.
    m_keyboardFocus = FocusRing::isKeyboardReason(event->reason());
    QListView::focusInEvent(event);
    viewport()->update();
}

void ChatListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    // Repaints so that the ring disappears.
    viewport()->update();
}

void ChatListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (hasFocus() && m_keyboardFocus) {
        // The paint event of a scroll area is for its viewport, so the painter opens on that,
        // after the base class has drawn.
        QPainter painter(viewport());
        FocusRing::paint(painter, QRectF(viewport()->rect()), kFocusRadius,
                         qColor(ThemeScope::of(this).scheme.primary));
    }
}
