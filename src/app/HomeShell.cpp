#include "app/HomeShell.h"

#include "ui/PremiumPalette.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

HomeShell::HomeShell(ApiClient &api, WindowControl &window, QWidget *parent)
    : ThemeScope(parent)
    , m_api(api)
    , m_window(window)
{
    setObjectName(QStringLiteral("homeShell"));
    setTheme(buildTheme(PremiumPalette::dark()));
    auto *label = new QLabel(QStringLiteral("Tarvik Client"), this);
    label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}
