#pragma once

#include "ui/ThemeScope.h"

class ApiClient;
class WindowControl;

// What the window shows once the server answers.
class HomeShell : public ThemeScope {
    Q_OBJECT

public:
    HomeShell(ApiClient &api, WindowControl &window, QWidget *parent = nullptr);

private:
    ApiClient &m_api;
    WindowControl &m_window;
};
