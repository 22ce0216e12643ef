/* DtComboBoxInterface.cpp: to be written. */
