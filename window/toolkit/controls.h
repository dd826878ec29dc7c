#pragma once
// The form's control kinds, named as the form's layout names them, on Qt's widgets.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using TEdit = QLineEdit;
using TButton = QPushButton;
using TLabel = QLabel;
using TGroupBox = QGroupBox;
using TProgressBar = QProgressBar;
