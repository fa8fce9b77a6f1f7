#pragma once

class QScrollArea;

// A page that scrolls (the detail panel's Info page, the report form) is scrolled with the
// mouse wheel and walked with the keyboard. Neither may change or hide what the user
// does not see: the wheel rolled to scroll the page must not turn a drop-down passing
// under the pointer or just chosen from, and a control the keyboard reaches must come
// into view.
namespace scrolled_page {

// Sets up the page that area shows (set it first). Its drop-downs never take the wheel
// while closed, and its spin boxes and sliders only while they have the keyboard focus,
// which a click or Tab gives them, the wheel no longer; otherwise the wheel scrolls the
// page. The area itself takes no focus. A control inside the page that the keyboard or
// the program gives the focus is scrolled into view.
void settle(QScrollArea &area);

} // namespace scrolled_page
