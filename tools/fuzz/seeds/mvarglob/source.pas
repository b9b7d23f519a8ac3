UNIT
Interface
VAR
  A : INTEGER;
  S : STRING;
BEGIN
  A := 1;
END.
