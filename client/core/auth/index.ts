export { SignIn } from './SignIn';
export { SignUp } from './SignUp';
export { ForgotPassword } from './ForgotPassword';
export { ApplyPending } from './ApplyPending';
export { SignedOutPanel } from './SignedOutPanel';
export { formFailure, ACCOUNT_OFFLINE_LINE, type FormFailure } from './failure';
