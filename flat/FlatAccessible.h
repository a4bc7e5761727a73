// SPDX-License-Identifier: GPL-3.0-or-later
// The flat controls to screen readers and other assistive technology: each
// answers as its Qt counterpart does (the button as a push button, the panel
// as a grouping, the combo box as a combo box named by its label). The memo
// is a plain-text edit and already answers as one.
#pragma once

// Makes Qt ask the flat controls' own accessible interfaces. Call it before
// the first control is shown: Qt keeps the interface it gave a control
// first. Calling it again changes nothing.
void InstallFlatAccessibility();
