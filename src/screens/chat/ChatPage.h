#pragma once

#include "api/ChatMessage.h"
#include "screens/PollTimer.h"
#include "screens/ShellPage.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class ChatListView;
class FileDialog;
class IconButton;
class PremiumButton;
class PremiumPanel;
class PremiumTextField;
class QDragEnterEvent;
class QDropEvent;
class QImage;
class QKeyEvent;
class QMimeData;
class VoicePlayer;
class VoiceRecorder;

// What the chat page reaches outside itself through; tests replace them.
struct ChatPageOptions {
    std::chrono::milliseconds refreshInterval{5000};
    // How long a refresh waits on a silent server; the next tick then asks again.
    std::chrono::milliseconds refreshTimeout{4000};
    // Null: the platform's, for each.
    std::shared_ptr<VoiceRecorder> recorder;
    std::shared_ptr<FileDialog> fileDialog;
    std::shared_ptr<VoicePlayer> player;
    // Null: the user's temporary directory. Recordings and pasted pictures go to a private
    // folder in it (see PrivateFolder).
    std::function<QString()> temporaryDirectory;
    // Null: the system clock, in milliseconds since 1970 UTC.
    std::function<qint64()> now;
    // Null: a steady clock, in milliseconds; when pictures that failed are tried again.
    std::function<qint64()> pictureClock;
};

// The conversation with the administrator: the messages in a panel, refreshed every few
// seconds, and below them a row to send text, a picture or a voice note. It starts with its
// first inputs, which carry the identity.
class ChatPage : public QWidget, public ShellPage {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRefreshInterval{5000};
    static constexpr int kComposeGap = 12;
    static constexpr int kListPadding = 14;

    ChatPage(ApiClient& api, ChatPageOptions options = {}, QWidget* parent = nullptr);
    ~ChatPage() override;

    void setShellInputs(const ShellInputs& inputs) override;
    // The shell's logout; it never fails.
    void setOnLogout(std::function<QCoro::Task<void>()> onLogout) { m_onLogout = std::move(onLogout); }

    const QList<ChatMessage>& messages() const;
    const std::optional<QString>& attachment() const { return m_attachment; }
    const QString& attachmentKind() const { return m_attachmentKind; }
    bool sending() const { return m_sending; }
    bool recording() const { return m_recording; }
    bool refreshing() const { return m_refresh.isActive(); }
    ChatListView* messageList() const { return m_list; }

signals:
    // After every message load, whatever its outcome; tests wait on it.
    void messagesLoaded();
    // After every send, whatever its outcome.
    void sendFinished();
    // After every start or stop of a recording and every pick, whatever its outcome.
    void attachmentSettled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QCoro::Task<void> loadMessages(std::chrono::milliseconds patience);
    QCoro::Task<void> send();
    QCoro::Task<void> toggleRecording();
    QCoro::Task<void> pickMedia();
    QCoro::Task<void> logout();
    void startSend();
    void setMessages(const QList<ChatMessage>& messages);
    void attachImage(const QString& path);
    // The attachment from now on; a pasted picture of ours that it replaces is deleted, unless
    // it is on its way to the server.
    void setAttachment(std::optional<QString> path, const QString& kind, bool pasted = false);
    void dropPastedPicture(const QString& path);
    // A picture from the clipboard or a drop, written as PNG to the temporary directory.
    void attachImageData(const QImage& image);
    // The one picture file a drop or paste carries, if any.
    static std::optional<QString> pictureFile(const QMimeData* data);
    // Whether a paste or a drop on the field attaches a picture rather than typing text.
    static bool attachesPicture(const QMimeData* data);
    bool pastePicture();
    void toggleVoice(const QString& address);
    void redraw();
    qint64 personId() const;
    QString temporaryDirectory() const;

    ApiClient& m_api;
    ChatPageOptions m_options;
    std::function<QCoro::Task<void>()> m_onLogout;

    PremiumPalette m_palette = PremiumPalette::dark();
    std::optional<ClientProfile> m_profile;
    bool m_started = false;

    std::optional<QString> m_attachment;
    QString m_attachmentKind = QStringLiteral("text");
    // A picture pasted or dropped as data: a file of ours, written for the message and deleted
    // once it is sent or given up. Recordings are kept, as designed.
    QString m_pastedPicture;
    // The file a send is streaming to the server.
    std::optional<QString> m_sendingFile;
    bool m_sending = false;
    bool m_recording = false;
    // A start or stop of the recorder is under way: the voice button waits for it.
    bool m_recorderBusy = false;
    PollTimer m_refresh;

    PremiumPanel* m_panel;
    ChatListView* m_list;
    IconButton* m_imageButton;
    IconButton* m_voiceButton;
    PremiumTextField* m_field;
    PremiumButton* m_sendButton;
};
