/* DtComboBoxClass.cpp: to be written. */
