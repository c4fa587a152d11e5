#pragma once
// A group box whose frame carries a check box in front of its title: the check box is a child
// of the box, kept over the place the style gives a title check box, and the title is drawn
// after it. The check box is a control of its own (its own id, state and enabling), so the box
// itself never has to be disabled to grey its contents.
#include <QGroupBox>

class QCheckBox;

class CTitleCheckGroupBox : public QGroupBox {
public:
    explicit CTitleCheckGroupBox(QWidget* parent = nullptr);

    // The check box shown in the title, created with the box.
    QCheckBox* TitleCheck() const { return m_pCheck; }

protected:
    void initStyleOption(QStyleOptionGroupBox* option) const override;
    bool event(QEvent* e) override;

private:
    void PlaceCheck();

    QCheckBox* m_pCheck = nullptr;
};
