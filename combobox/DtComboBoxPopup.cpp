/* DtComboBoxPopup.cpp: to be written. */
