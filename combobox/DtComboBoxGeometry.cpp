/* DtComboBoxGeometry.cpp: to be written. */
