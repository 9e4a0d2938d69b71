/*! Adds * / int evil; /* a and b*/
value Add( value a, value b );
