/* Declares Kept, which takes one value and returns a value. */
value Kept( value x );
