#pragma once

#include "base.h"

// The about box: program name, version, edition and the maker's contacts.
class TfrmAbout : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);
};
