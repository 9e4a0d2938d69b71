/*! Page helpers*/
/*! Adds two numbers*/
value Add( value a, value b );
value Reset( variable x );
value Noop(  );
