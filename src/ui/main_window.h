#pragma once

#include <QMainWindow>
#include <QSettings>

#include <memory>

class DataManager;

// The one main window of the program.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Uses the given store and settings when present, else opens the defaults.
    explicit MainWindow(DataManager *data_manager = nullptr, QSettings *settings = nullptr);
    ~MainWindow() override;

    DataManager *data_manager = nullptr;
    QSettings *settings = nullptr;

private:
    std::unique_ptr<DataManager> owned_data_manager_;
    std::unique_ptr<QSettings> owned_settings_;
};
