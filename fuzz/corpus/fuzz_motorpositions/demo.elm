1,"  ","  ","TAP"
2,"  ","  ","LIF"
3,"  ","  ","LPET"
4,"  ","  ","TAP"
5,"  ","  ","LIF"
other program's line
"kept", 1, 2
