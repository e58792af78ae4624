#include "screens/chat/ChatPage.h"

#include "api/ApiClient.h"
#include "api/Detached.h"
#include "api/Failure.h"
#include "api/FriendlyError.h"
#include "desktop/FileDialog.h"
#include "desktop/PrivateFolder.h"
#include "desktop/QtFileDialog.h"
#include "desktop/ModuleVoicePlayer.h"
#include "desktop/ModuleVoiceRecorder.h"
#include "desktop/VoicePlayer.h"
#include "desktop/VoiceRecorder.h"
#include "screens/chat/ChatListView.h"
#include "screens/chat/ChatMessageModel.h"
#include "screens/chat/IconButton.h"
#include "ui/controls/MessageBar.h"
#include "ui/controls/PremiumButton.h"
#include "ui/controls/PremiumTextField.h"
#include "ui/controls/WorkSurface.h"
#include "ui/theme/PremiumPanel.h"
#include "ui/theme/Theme.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kNotActive = QStringLiteral("client is not active");
const QString kText = QStringLiteral("text");
const QString kImage = QStringLiteral("image");
const QString kVoice = QStringLiteral("voice");
const QStringList kPictureExtensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("webp"), QStringLiteral("gif")};
constexpr int kIconButtonSize = 44;

} // namespace

ChatPage::ChatPage(ApiClient& api, ChatPageOptions options, QWidget* parent)
    : QWidget(parent)
    , m_api(api)
    , m_options(std::move(options))
    , m_refresh(m_options.refreshInterval, m_options.refreshTimeout) {
    if (!m_options.recorder) {
        m_options.recorder = std::make_shared<ModuleVoiceRecorder>();
    }
    if (!m_options.fileDialog) {
        m_options.fileDialog = std::make_shared<QtFileDialog>();
    }
    if (!m_options.player) {
        m_options.player = std::make_shared<ModuleVoicePlayer>();
    }
    if (!m_options.temporaryDirectory) {
        m_options.temporaryDirectory = [] {
            return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        };
    }
    if (!m_options.now) {
        m_options.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    }
    setObjectName(QStringLiteral("chatPage"));
    setAcceptDrops(true);

    m_panel = new PremiumPanel(m_palette, this);
    m_panel->setObjectName(QStringLiteral("messagePanel"));
    m_panel->contentLayout()->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding);
    m_list = new ChatListView(m_api, m_options.pictureClock);
    m_panel->contentLayout()->addWidget(m_list);
    m_list->setOnToggleVoice([this](const QString& address) { toggleVoice(address); });

    m_imageButton = new IconButton(kIconButtonSize);
    m_imageButton->setObjectName(QStringLiteral("imageButton"));
    m_imageButton->setGlyph(QStringLiteral("image"));
    m_imageButton->setHint(QStringLiteral("Image"));
    m_imageButton->setOnPressed([this] { startDetached(pickMedia()); });
    m_voiceButton = new IconButton(kIconButtonSize);
    m_voiceButton->setObjectName(QStringLiteral("voiceButton"));
    m_voiceButton->setHint(QStringLiteral("Voice note"));
    m_voiceButton->setOnPressed([this] { startDetached(toggleRecording()); });
    // A recording that ends by itself is stopped as the user would, and says why.
    m_options.recorder->setOnEnded([self = QPointer(this)] {
        if (self && self->m_recording && !self->m_recorderBusy) {
            startDetached(self->toggleRecording());
        }
    });
    m_field = new PremiumTextField;
    m_field->setObjectName(QStringLiteral("messageField"));
    m_field->setAccessibleName(QStringLiteral("Message"));
    m_field->setIcon(QStringLiteral("chat_bubble"));
    m_field->setOnSubmitted([this](const QString&) { startSend(); });
    m_field->installEventFilter(this);
    m_sendButton = new PremiumButton;
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setIcon(QStringLiteral("send"));
    m_sendButton->setLabel(QStringLiteral("Send"));
    m_sendButton->setOnPressed([this] { startSend(); });

    auto* compose = new QHBoxLayout;
    compose->setContentsMargins(0, 0, 0, 0);
    compose->setSpacing(8);
    compose->addWidget(m_imageButton, 0, Qt::AlignVCenter);
    compose->addWidget(m_voiceButton, 0, Qt::AlignVCenter);
    compose->addSpacing(4);
    compose->addWidget(m_field, 1, Qt::AlignVCenter);
    compose->addSpacing(4);
    compose->addWidget(m_sendButton, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(WorkSurface::kMarginLeft, WorkSurface::kMarginTop, WorkSurface::kMarginRight,
                               WorkSurface::kMarginBottom);
    column->setSpacing(kComposeGap);
    column->addWidget(m_panel, 1);
    column->addLayout(compose);
    // Tab follows the row from left to right after the list.
    setTabOrder(m_list, m_imageButton);
    setTabOrder(m_imageButton, m_voiceButton);
    setTabOrder(m_voiceButton, m_field);
    setTabOrder(m_field, m_sendButton);

    VoicePlayer* player = m_options.player.get();
    connect(player, &VoicePlayer::stateChanged, this,
            [this, player] { m_list->setVoiceState(player->source().toString(), player->isPlaying()); });
    connect(player, &VoicePlayer::durationKnown, this, [this](const QUrl& address, qint64 milliseconds) {
        m_list->setVoiceDuration(address.toString(), milliseconds);
    });

    m_refresh.setRound([this](std::chrono::milliseconds patience) { return loadMessages(patience); });

    redraw();
}

ChatPage::~ChatPage() {
    // Release: the timer stops with the page; a note that plays and a recording that runs end.
    m_refresh.stop();
    m_options.player->disconnect(this);
    m_options.player->stop();
    m_options.recorder->setOnEnded({});
    m_options.recorder->release();
    // A picture pasted and never sent goes with the page; one being sent goes when its send ends.
    if (!m_pastedPicture.isEmpty() && m_sendingFile != m_pastedPicture) {
        QFile::remove(m_pastedPicture);
    }
}

void ChatPage::setAttachment(std::optional<QString> path, const QString& kind, bool pasted) {
    const QString replaced = m_pastedPicture;
    m_attachment = std::move(path);
    m_attachmentKind = kind;
    m_pastedPicture = pasted && m_attachment ? *m_attachment : QString();
    if (!replaced.isEmpty() && replaced != m_pastedPicture) {
        dropPastedPicture(replaced);
    }
    redraw();
}

void ChatPage::dropPastedPicture(const QString& path) {
    // On its way to the server, it goes when its send ends.
    if (m_sendingFile != path) {
        QFile::remove(path);
    }
}

const QList<ChatMessage>& ChatPage::messages() const {
    return m_list->chatModel()->messages();
}

void ChatPage::setShellInputs(const ShellInputs& inputs) {
    m_palette = inputs.palette;
    m_profile = inputs.profile;
    redraw();
    // The first inputs carry the identity the requests need.
    if (!m_started) {
        m_started = true;
        m_refresh.runRound();
        m_refresh.start();
    }
}

qint64 ChatPage::personId() const {
    return m_profile ? m_profile->id : 0;
}

QString ChatPage::temporaryDirectory() const {
    return m_options.temporaryDirectory();
}

QCoro::Task<void> ChatPage::logout() {
    // A copy: the page is usually gone by the time the logout ends.
    const auto onLogout = m_onLogout;
    if (onLogout) {
        co_await onLogout();
    }
}

QCoro::Task<void> ChatPage::loadMessages(std::chrono::milliseconds patience) {
    const QPointer self(this);
    std::optional<QString> failure;
    // A conversation that opens shows its newest messages while the older ones are still read.
    std::function<void(QList<ChatMessage>)> newest;
    if (messages().isEmpty()) {
        newest = [self](const QList<ChatMessage>& shown) {
            if (self) {
                self->setMessages(shown);
                // On screen at once: the rest of the list is next in line, ahead of a queued paint.
                self->m_list->viewport()->repaint();
            }
        };
    }
    try {
        const QList<ChatMessage> messages = co_await m_api.chatMessages(personId(), patience, std::move(newest));
        if (!self) {
            co_return;
        }
        setMessages(messages);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) {
        co_return;
    }
    // Background work shows nothing; only the logout marker counts.
    if (failure && failure->contains(kNotActive)) {
        co_await logout();
        co_return;
    }
    emit messagesLoaded();
}

void ChatPage::setMessages(const QList<ChatMessage>& messages) {
    m_list->setMessages(messages);
    redraw();
}

void ChatPage::startSend() {
    // Enter during a send does nothing, so a message is not sent twice.
    if (!m_sending) {
        startDetached(send());
    }
}

QCoro::Task<void> ChatPage::send() {
    const QPointer self(this);
    const QString typed = m_field->text();
    const QString text = typed.trimmed();
    if (text.isEmpty() && !m_attachment) {
        co_return;
    }
    m_sending = true;
    redraw();
    const std::optional<QString> file = m_attachment;
    const QString kind = file ? m_attachmentKind : kText;
    // A pasted picture is ours: it goes once sent, or once nothing holds it any more.
    const bool pasted = file && *file == m_pastedPicture;
    m_sendingFile = file;
    std::optional<QString> failure;
    QString shown;
    try {
        const QList<ChatMessage> reply = co_await m_api.sendChatMessage(personId(), kind, text, file);
        if (!self) {
            if (pasted) {
                QFile::remove(*file);
            }
            co_return;
        }
        m_sendingFile.reset();
        setMessages(reply);
        // Only what was sent goes: text typed and a file attached while it went stay.
        if (m_field->text() == typed) {
            m_field->clear();
        }
        if (m_attachment == file) {
            setAttachment(std::nullopt, kText);
        } else if (pasted) {
            QFile::remove(*file);
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
        shown = friendlyError(error);
    }
    if (!self) {
        if (pasted) {
            QFile::remove(*file);
        }
        co_return;
    }
    m_sendingFile.reset();
    // A failed send keeps its picture for the next try, unless another took its place meanwhile.
    if (failure && pasted && m_attachment != file) {
        QFile::remove(*file);
    }
    if (failure && failure->contains(kNotActive)) {
        co_await logout();
        if (!self) {
            co_return;
        }
    } else if (failure) {
        showError(this, shown);
    }
    m_sending = false;
    redraw();
    emit sendFinished();
}

QCoro::Task<void> ChatPage::toggleRecording() {
    if (m_recorderBusy) {
        co_return;
    }
    const QPointer self(this);
    // The recorder lives until this ends, even when the page goes first.
    const std::shared_ptr<VoiceRecorder> recorder = m_options.recorder;
    m_recorderBusy = true;
    if (m_recording) {
        const VoiceRecording ended = co_await recorder->stop();
        if (!self) {
            co_return;
        }
        m_recorderBusy = false;
        m_recording = false;
        redraw();
        if (!ended.problem.isEmpty()) {
            showError(this, QStringLiteral("The recording stopped: %1").arg(ended.problem));
        }
        if (ended.path) {
            setAttachment(*ended.path, kVoice);
        }
        emit attachmentSettled();
        co_return;
    }

    bool allowed = false;
    try {
        allowed = co_await recorder->requestPermission();
    } catch (...) {
        allowed = false;
    }
    if (!self) {
        co_return;
    }
    QString path;
    if (allowed) {
        const QString base = temporaryDirectory();
        const QString name = QStringLiteral("tarvik-voice-%1.m4a").arg(m_options.now());
        try {
            // The system's separators: a backslash on Windows, as the recording's name is designed.
            path = QDir::toNativeSeparators(QDir(PrivateFolder::prepare(base)).filePath(name));
            // Made here, new and for this user alone; the recorder writes into it.
            PrivateFolder::create(path)->close();
        } catch (...) {
            path.clear();
            // Somewhere to record to was asked for and refused: the user learns why nothing starts.
            if (!base.isEmpty()) {
                showError(this, QStringLiteral("The recording could not be saved to %1")
                                    .arg(QDir::toNativeSeparators(QDir(PrivateFolder::pathUnder(base)).filePath(name))));
            }
        }
    }
    if (path.isEmpty()) {
        // No microphone access, or nowhere safe to record to: nothing changes.
        m_recorderBusy = false;
        emit attachmentSettled();
        co_return;
    }
    try {
        co_await recorder->start(path);
    } catch (...) {
        // Nothing was recorded: the file made for it goes.
        QFile::remove(path);
        if (self) {
            m_recorderBusy = false;
            emit attachmentSettled();
        }
        co_return;
    }
    if (!self) {
        // The page went while the recording started: it ends with the page.
        recorder->release();
        co_return;
    }
    m_recorderBusy = false;
    m_recording = true;
    setAttachment(std::nullopt, kVoice);
    emit attachmentSettled();
}

QCoro::Task<void> ChatPage::pickMedia() {
    const QPointer self(this);
    const std::shared_ptr<FileDialog> dialog = m_options.fileDialog;
    // Built before the co_await: gcc 12 rejects a braced list inside one.
    const QList<FileDialog::Filter> filters{{QStringLiteral("Images"), kPictureExtensions}};
    std::optional<QString> chosen;
    try {
        chosen = co_await dialog->openFile(this, filters);
    } catch (...) {
        chosen.reset();
    }
    if (!self) {
        co_return;
    }
    if (chosen) {
        attachImage(*chosen);
    }
    emit attachmentSettled();
}

void ChatPage::attachImage(const QString& path) {
    // From any state: a recording in progress goes on, and its stop replaces the picture.
    setAttachment(path, kImage);
}

void ChatPage::attachImageData(const QImage& image) {
    const QString base = temporaryDirectory();
    const QString name = QStringLiteral("tarvik-image-%1.png").arg(m_options.now());
    QString path = QDir::toNativeSeparators(QDir(PrivateFolder::pathUnder(base)).filePath(name));
    try {
        path = QDir::toNativeSeparators(QDir(PrivateFolder::prepare(base)).filePath(name));
        const std::unique_ptr<QFile> file = PrivateFolder::create(path);
        // Written means on disk: a full disk fails the flush or the close, not the PNG writer.
        const bool written = image.save(file.get(), "PNG") && file->flush();
        file->close();
        if (!written || file->error() != QFileDevice::NoError) {
            QFile::remove(path);
            throw ClientException(QStringLiteral("not written"));
        }
    } catch (...) {
        showError(this, QStringLiteral("The picture could not be saved to %1").arg(path));
        return;
    }
    setAttachment(path, kImage, /*pasted=*/true);
}

std::optional<QString> ChatPage::pictureFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) {
        return std::nullopt;
    }
    const QUrl url = data->urls().first();
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    const QFileInfo file(url.toLocalFile());
    if (!file.isFile() || !kPictureExtensions.contains(file.suffix().toLower())) {
        return std::nullopt;
    }
    return file.absoluteFilePath();
}

bool ChatPage::attachesPicture(const QMimeData* data) {
    if (!data) {
        return false;
    }
    // A spreadsheet's cells come as text with a picture of them: the text is what was meant.
    return pictureFile(data) || (data->hasImage() && data->text().isEmpty());
}

bool ChatPage::pastePicture() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!attachesPicture(data)) {
        return false; // text: the field pastes it
    }
    if (const std::optional<QString> file = pictureFile(data)) {
        attachImage(*file);
        return true;
    }
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull()) {
        return false;
    }
    attachImageData(image);
    return true;
}

bool ChatPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_field) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) &&
        pastePicture()) {
        return true;
    }
    // A picture dropped on the field is attached, not typed in as its path.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (attachesPicture(drag->mimeData())) {
            drag->acceptProposedAction();
            return true;
        }
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (attachesPicture(drop->mimeData())) {
            dropEvent(drop);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatPage::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (pictureFile(data) || (data && data->hasImage())) {
        event->acceptProposedAction();
    }
}

void ChatPage::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (const std::optional<QString> file = pictureFile(data)) {
        attachImage(*file);
    } else if (data && data->hasImage()) {
        attachImageData(qvariant_cast<QImage>(data->imageData()));
    } else {
        return;
    }
    event->acceptProposedAction();
}

void ChatPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_End && event->modifiers() == Qt::ControlModifier) {
        m_list->scrollToEnd();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatPage::toggleVoice(const QString& address) {
    VoicePlayer& player = *m_options.player;
    if (player.source() == QUrl(address) && player.isPlaying()) {
        player.pause();
    } else {
        player.play(QUrl(address));
    }
}

void ChatPage::redraw() {
    m_panel->setPremiumPalette(m_palette);
    m_voiceButton->setGlyph(m_recording ? QStringLiteral("stop_circle") : QStringLiteral("mic"));
    // A running recording is hard to miss.
    m_voiceButton->setGlyphColor(m_recording ? std::optional<QColor>(qColor(m_palette.danger))
                                             : std::nullopt);
    m_field->setHint(m_attachment ? QFileInfo(*m_attachment).fileName() : QStringLiteral("Message"));
    m_sendButton->setBusy(m_sending);
}
